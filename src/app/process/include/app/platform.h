#pragma once

#include <filesystem>
#include <optional>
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

// `folder`, made if `create`, if it is a folder of this user's alone (on
// POSIX: made with mode 0700, not a link, owned by this user, and nobody
// else may enter); none otherwise.
std::optional<std::filesystem::path> private_folder(const std::filesystem::path& folder, bool create);

// Where the records of running conversions are kept, shared by every window
// of this user and kept across a restart: the user's state folder (local
// application data on Windows). None when no folder of the user's own can
// be made there.
std::optional<std::filesystem::path> records_folder();

}  // namespace vorlo::platform
