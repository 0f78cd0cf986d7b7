#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vorlo {

// Whether this user may create files in `folder`: the error that creating
// one would meet, or none. One implementation file per platform.
std::error_code folder_write_access(const std::string& folder);

// Waits until the file's data is on the disk.
std::error_code sync_file(const std::filesystem::path& file);

// Hides a file or folder from the file manager where a leading dot does not
// (Windows); nothing here.
void hide_file(const std::filesystem::path& path);

// How long a file name is by the measure of this system's file systems,
// which allow 255 of it: bytes here, UTF-16 units on Windows (NTFS).
std::size_t file_name_length(std::string_view utf8_name);
// What file_name_length counts, as a user would call it.
extern const char* const file_name_length_unit;

}  // namespace vorlo
