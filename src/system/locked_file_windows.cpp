#include "system/locked_file.h"

#include "system/error_text.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <vector>
#include <utility>

namespace vorlo {
namespace {

// A file opened for writing and shared for reading only is held against
// every other writer for as long as any handle to it is open, one inherited
// by a child included; others may still read what it says.
HANDLE open_unshared(const std::filesystem::path& path, DWORD disposition) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::runtime_error last_error(const std::string& what) {
    const DWORD code = GetLastError();
    return std::runtime_error(what + ": " +
                              error_text(std::error_code(static_cast<int>(code), std::system_category())));
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

LockedFile LockedFile::create(const std::filesystem::path& path) {
    const HANDLE handle = open_unshared(path, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) throw last_error("cannot create " + path.string());
    return LockedFile(reinterpret_cast<std::intptr_t>(handle), path);
}

LockedFile LockedFile::wait_for(const std::filesystem::path& path) {
    for (;;) {
        const HANDLE handle = open_unshared(path, OPEN_ALWAYS);
        if (handle != INVALID_HANDLE_VALUE) return LockedFile(reinterpret_cast<std::intptr_t>(handle), path);
        if (GetLastError() != ERROR_SHARING_VIOLATION) throw last_error("cannot open " + path.string());
        Sleep(10);  // Windows has no wait for a share mode to be released
    }
}

std::optional<LockedFile> LockedFile::try_take(const std::filesystem::path& path) {
    const HANDLE handle = open_unshared(path, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    return LockedFile(reinterpret_cast<std::intptr_t>(handle), path);
}

std::optional<std::string> LockedFile::read_held(const std::filesystem::path& path, std::uintmax_t most) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const LockedFile file(reinterpret_cast<std::intptr_t>(handle), path);  // read only
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) ||
        static_cast<std::uintmax_t>(size.QuadPart) > most) {
        return std::nullopt;
    }
    return file.read_all();
}

void LockedFile::close() {
    if (handle_ != no_handle) CloseHandle(handle_of(handle_));
    handle_ = no_handle;
}

// A note written in part, or not known to be on the disk, is cut back off:
// what the next holder appends never runs on from half a note.
void LockedFile::append(std::string_view data, bool durable) {
    LARGE_INTEGER before{};
    if (!SetFilePointerEx(handle_of(handle_), LARGE_INTEGER{}, &before, FILE_END))
        throw last_error("cannot write " + path_.string());
    const auto cut_back = [&] {
        const std::runtime_error error = last_error("cannot write " + path_.string());
        SetFilePointerEx(handle_of(handle_), before, nullptr, FILE_BEGIN);
        SetEndOfFile(handle_of(handle_));  // should it fail, the next reader stops at the torn note
        return error;
    };
    while (!data.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) ||
            written == 0) {
            throw cut_back();
        }
        data.remove_prefix(written);
    }
    if (durable && !FlushFileBuffers(handle_of(handle_))) throw cut_back();
}

void LockedFile::cut_to(std::uintmax_t size) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_of(handle_), at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_of(handle_)))
        throw last_error("cannot write " + path_.string());
}

std::string LockedFile::read_all() const {
    std::string content;
    SetFilePointer(handle_of(handle_), 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(handle_of(handle_), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    return content;
}

void LockedFile::rename_to(const std::filesystem::path& path) {
    const std::wstring target = path.native();
    std::vector<char> storage(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), info->FileName);
    if (!SetFileInformationByHandle(handle_of(handle_), FileRenameInfo, info, static_cast<DWORD>(storage.size()))) {
        throw last_error("cannot rename " + path_.string());
    }
    path_ = path;
}

// Gone for others at once, removed once the last handle is closed.
void LockedFile::remove() {
    FILE_DISPOSITION_INFO info{TRUE};
    SetFileInformationByHandle(handle_of(handle_), FileDispositionInfo, &info, sizeof info);
}

}  // namespace vorlo
