#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What differs between operating systems for finding and checking the
// converter and for reading the command line. One implementation file per
// platform.
namespace vorlo::platform {

// Folder of the running program's own executable; empty if unknown.
std::filesystem::path program_directory();

// "ffmpeg" here, "ffmpeg.exe" on Windows.
std::string executable_file_name(const std::string& base_name);

// The value of an environment variable in UTF-8; empty when unset.
std::string environment_variable(const char* name);

// Separator of the entries of the PATH variable.
char path_list_separator();

// The program's arguments after its name, in UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

// Whether this user may execute the file.
bool may_execute(const std::filesystem::path& file);

}  // namespace vorlo::platform
