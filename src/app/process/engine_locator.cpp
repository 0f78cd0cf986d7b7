/*
 * Searches for an executable in a fixed order and returns the first match in UTF-8: the libexec
 * folder next to the program's directory, that directory itself, then the entries of a path list
 * from left to right. The guard and the converter share this search and differ in the name and the
 * list they pass.
 */
#include "app/engine_locator.h"

#include "system/utf8_path.h"
#include "app/platform.h"

#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// Where a package keeps programs of its own that others should not run.
constexpr const char* shipped_folder = "vorlo-video-cutter";

// With the error code given, a candidate that cannot be examined does not throw; it counts as no
// file and the search goes on.
bool is_file(const fs::path& candidate) {
    std::error_code ec;
    return fs::is_regular_file(candidate, ec);
}

}  // namespace

std::string locate_executable(const std::string& base_name, const fs::path& program_directory,
                              std::string_view path_list) {
    const std::string file_name = platform::executable_file_name(base_name);
    if (!program_directory.empty()) {
        // libexec first: beside an executable in /usr/bin stands the system's own.
        for (const fs::path& shipped : {program_directory.parent_path() / "libexec" / shipped_folder / file_name,
                                        program_directory / file_name}) {
            if (is_file(shipped)) return utf8_of(shipped);
        }
    }
    while (!path_list.empty()) {
        const auto end = path_list.find(platform::path_list_separator());
        const fs::path directory = path_from_utf8(path_list.substr(0, end));
        // With ':' as separator, "/usr/bin::bin" gives "/usr/bin", "" and "bin"; the last two are
        // not absolute and are passed over. Without a further separator the list becomes empty,
        // which ends the loop.
        path_list = end == std::string_view::npos ? std::string_view() : path_list.substr(end + 1);
        const fs::path candidate = directory / file_name;
        if (directory.is_absolute() && is_file(candidate) && platform::may_execute(candidate)) {
            return utf8_of(candidate);
        }
    }
    throw std::runtime_error(base_name + " was not found beside the program or on PATH");
}

std::string locate_guard() {
    return locate_executable("vorlo-video-cutter-guard", platform::program_directory(), "");
}

std::string locate_ffmpeg() {
    return locate_executable("ffmpeg", platform::program_directory(), platform::environment_variable("PATH"));
}

}  // namespace vorlo
