#pragma once

#include <filesystem>
#include <string>

// What differs between operating systems for finding and checking the
// converter. One implementation file per platform.
namespace vorlo::platform {

// Folder of the running program's own executable; empty if unknown.
std::filesystem::path program_directory();

// "ffmpeg" here, "ffmpeg.exe" on Windows.
std::string executable_file_name(const std::string& base_name);

// Separator of the entries of the PATH variable.
char path_list_separator();

// Whether this user may execute the file.
bool may_execute(const std::filesystem::path& file);

}  // namespace vorlo::platform
