#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorlo {

// Finds the converter: first a copy shipped with the program, in
// libexec/vorlo-video-cutter/ of the installed tree or beside its own
// executable (its execute bit may still be missing; start-up adds it), then the first
// executable one in an absolute directory of PATH. The current directory
// and relative PATH entries are never searched. Throws std::runtime_error
// with a user-readable line when there is none.
std::string locate_ffmpeg();

// The program's own converter guard, shipped beside it or in
// libexec/vorlo-video-cutter/; never on PATH.
std::string locate_guard();

// The same search with its inputs given, for any executable.
std::string locate_executable(const std::string& base_name, const std::filesystem::path& program_directory,
                              std::string_view path_list);

}  // namespace vorlo
