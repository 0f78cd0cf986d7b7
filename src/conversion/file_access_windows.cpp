#include "file_access.h"

#include "conversion/utf8_path.h"

#include <windows.h>

namespace vorlo {

// Windows grants writing through access control lists that only an attempt
// can tell: the converter's own reason reports a refusal there.
std::error_code folder_write_access(const std::string& /*folder*/) { return {}; }

std::error_code sync_file(const std::filesystem::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
    std::error_code ec;
    if (!FlushFileBuffers(handle)) ec = {static_cast<int>(GetLastError()), std::system_category()};
    CloseHandle(handle);
    return ec;
}

// Explorer shows names with a leading dot; the program's own folder beside
// the user's videos is none of the user's business.
void hide_file(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

std::size_t file_name_length(std::string_view utf8_name) { return path_from_utf8(utf8_name).native().size(); }

// UTF-16 units: what a user counts as characters, but for the rare ones
// that take two.
const char* const file_name_length_unit = "characters";

}  // namespace vorlo
