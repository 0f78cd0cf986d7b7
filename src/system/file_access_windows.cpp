#include "system/file_access.h"

#include "system/utf8_path.h"

#include <windows.h>

namespace vorlo {

namespace {

std::error_code last_error() {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(error), std::system_category()};
}

std::filesystem::file_type type_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return std::filesystem::file_type::symlink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::filesystem::file_type::directory;
    return std::filesystem::file_type::regular;
}

}  // namespace

// Windows grants writing through access control lists that only an attempt
// can tell: the converter's own reason reports a refusal there.
std::error_code folder_write_access(const std::string& /*folder*/) { return {}; }

// The C library's rename reports every refusal but one as EIO.
std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    return last_error();
}

std::error_code move_file_to_free_name(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return {};
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(error), std::system_category()};
}

std::error_code sync_file(const std::filesystem::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
    std::error_code ec;
    if (!FlushFileBuffers(handle)) ec = {static_cast<int>(GetLastError()), std::system_category()};
    CloseHandle(handle);
    return ec;
}

// A program cannot flush a folder on Windows; its names reach the disk with
// the file system's own journal (NTFS), and removable drives are written
// through by default (quick removal).
std::error_code sync_folder(const std::filesystem::path& /*folder*/) { return {}; }

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether `text` starts with one of Windows' namespace prefixes, "\\?\" or
// "\\.\" (either separator), which Win32 passes on without making the
// path a drive's or a share's.
bool has_namespace_prefix(std::wstring_view text) {
    return text.size() >= 4 && is_separator(text[0]) && is_separator(text[1]) &&
           (text[2] == L'?' || text[2] == L'.') && is_separator(text[3]);
}

// The file a path names in the spelling by drive or share: "\\?\C:\v\x"
// is "C:\v\x", "\\?\UNC\server\share\x" is "\\server\share\x", other paths
// are as they are. None for what "\\.\" or another "\\?\" form names: a
// device or a volume, not a file by its drive or share.
std::optional<std::wstring> drive_or_share_path(std::wstring_view text) {
    if (!has_namespace_prefix(text)) return std::wstring(text);
    if (text[2] == L'.') return std::nullopt;
    const std::wstring_view rest = text.substr(4);
    if (rest.size() >= 3 && rest[1] == L':' && is_separator(rest[2])) return std::wstring(rest);
    if (rest.size() >= 4 && (rest.substr(0, 3) == L"UNC" || rest.substr(0, 3) == L"unc") &&
        is_separator(rest[3])) {
        return L"\\\\" + std::wstring(rest.substr(4));
    }
    return std::nullopt;
}

}  // namespace

// A drive's root, or a share: "\\server\share" and more.
bool is_absolute_path(std::string_view utf8_path) {
    const auto path = drive_or_share_path(path_from_utf8(utf8_path).native());
    if (!path) return false;
    const std::wstring_view text = *path;
    if (text.size() >= 3 && text[1] == L':' && is_separator(text[2])) return true;
    if (text.size() < 3 || !is_separator(text[0]) || !is_separator(text[1]) || is_separator(text[2])) return false;
    const std::size_t share = text.find_first_of(L"\\/", 2);
    return share != std::wstring_view::npos && share + 1 < text.size() && !is_separator(text[share + 1]);
}

// "C:\videos\talk.mkv" as "\\?\C:\videos\talk.mkv", "\\server\share\talk.mkv"
// as "\\?\UNC\server\share\talk.mkv": names the system takes as they
// stand, so only absolute paths without "." or ".." steps, and separators
// that are backslashes. A path already in a namespace's form stays as it is.
std::filesystem::path long_path(const std::filesystem::path& path) {
    if (has_namespace_prefix(path.native()) || !path.is_absolute()) return path;
    const std::wstring text = path.lexically_normal().make_preferred().native();
    if (text.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + text.substr(2);
    return LR"(\\?\)" + text;
}

std::filesystem::file_type entry_type(const std::filesystem::path& path, std::error_code& ec, bool follow) {
    ec.clear();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        ec = last_error();
        return std::filesystem::file_type::not_found;
    }
    // Looked through, a link to a folder is that folder and one to a file that file.
    if (follow && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::filesystem::file_type::directory;
    return follow ? std::filesystem::file_type::regular : type_of(attributes);
}

FolderEntries folder_entries(const std::filesystem::path& folder, std::error_code& ec) {
    ec.clear();
    FolderEntries entries;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return entries;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.emplace_back(utf8_of(name), type_of(found.dwFileAttributes));
    } while (FindNextFileW(search, &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) ec = last_error();
    FindClose(search);
    return entries;
}

std::error_code make_folder(const std::filesystem::path& folder) {
    if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
    return last_error();
}

std::error_code remove_entry(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
    const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                                  : DeleteFileW(path.c_str());
    return removed ? std::error_code() : last_error();
}

void make_writable(const std::filesystem::path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(file.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

std::optional<std::uintmax_t> file_size_of(const std::filesystem::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Explorer shows names with a leading dot; the program's own folder beside
// the user's videos is none of the user's business.
void hide_file(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

// Opened with no access, and with backup semantics so that a folder opens
// too: nothing is read, and no program that holds the file is disturbed.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    if (!drive_or_share_path(path.native())) return std::nullopt;
    const HANDLE handle =
        CreateFileW(long_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    if (!known) return std::nullopt;
    return FileIdentity{
        information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

std::optional<std::int64_t> change_time_of(const std::filesystem::path& path) {
    const HANDLE handle =
        CreateFileW(long_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    FILE_BASIC_INFO information;
    const bool known = GetFileInformationByHandleEx(handle, FileBasicInfo, &information, sizeof information);
    CloseHandle(handle);
    if (!known) return std::nullopt;
    return information.ChangeTime.QuadPart;
}

namespace {

// Windows takes a name up to its first dot, less the spaces that end that
// part, for a device's: "CON .mkv", "con..mkv" and "COM1 .mkv" are devices.
bool is_device_name(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (stem.ends_with(' ')) stem.remove_suffix(1);
    std::string upper;
    for (const char c : stem) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (upper == device) return true;
    }
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(upper).substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00b9" ||
           number == "\u00b2" || number == "\u00b3";
}

}  // namespace

// Each name of the path after its drive or share: Windows drops a trailing
// dot or space when it opens a file, and so would open another one.
// A path in a namespace's form is judged by the file it names, and one
// that names none is refused.
std::optional<std::string> name_trouble(std::string_view utf8_path) {
    const auto path = drive_or_share_path(path_from_utf8(utf8_path).native());
    if (!path) return "the path " + std::string(utf8_path) + " names a device, not a file";
    for (const auto& part : std::filesystem::path(*path).relative_path()) {
        const std::string name = utf8_of(part);
        if (name.empty() || name == "." || name == "..") continue;
        if (name.back() == '.' || name.back() == ' ') {
            return "the name " + name + " ends in " + (name.back() == '.' ? "a dot" : "a space") +
                   ", which Windows cannot open as it is";
        }
        if (is_device_name(name)) return "the name " + name + " is one that Windows reserves for a device";
        if (name.find_first_of("<>:\"|?*") != std::string::npos) {
            return "the name " + name + " has a character that Windows does not allow in names";
        }
    }
    return std::nullopt;
}

std::size_t file_name_length(std::string_view utf8_name) { return path_from_utf8(utf8_name).native().size(); }

// UTF-16 units: what a user counts as characters, but for the rare ones
// that take two.
const char* const file_name_length_unit = "characters";

}  // namespace vorlo
