#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vorlo {

// Whether this user may create files in `folder`: the error that creating
// one would meet, or none. One implementation file per platform.
std::error_code folder_write_access(const std::string& folder);

// Renames `from` to `to`, replacing a file there: the error with the
// system's own reason (a piece open in another program on Windows), and a
// missing `from` as no_such_file_or_directory everywhere.
std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Waits until the file's data is on the disk.
std::error_code sync_file(const std::filesystem::path& file);

// Hides a file or folder from the file manager where a leading dot does not
// (Windows); nothing here.
void hide_file(const std::filesystem::path& path);

// Why this system cannot open the file by the name it is given, where the
// name is at fault: on Windows a folder or file name that ends in a dot or
// a space (the system would open another file), a name it reserves for a
// device (CON, NUL, COM1…) or one with a character it does not allow. None
// here.
std::optional<std::string> name_trouble(std::string_view utf8_path);

// How long a file name is by the measure of this system's file systems,
// which allow 255 of it: bytes here, UTF-16 units on Windows (NTFS).
std::size_t file_name_length(std::string_view utf8_name);
// What file_name_length counts, as a user would call it.
extern const char* const file_name_length_unit;

}  // namespace vorlo
