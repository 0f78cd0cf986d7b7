/*
 * Looks for an executable first beside the running program, then in each absolute folder of a
 * PATH-style list, and throws when neither has it. locate_ffmpeg only gathers the real places;
 * locate_executable takes them as arguments and does the search.
 */
#include "app/engine_locator.h"

#include "app/platform.h"

#include <cstdlib>
#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& candidate) {
    std::error_code ec;
    return fs::is_regular_file(candidate, ec);
}

}  // namespace

std::string locate_executable(const std::string& base_name, const fs::path& program_directory,
                              std::string_view path_list) {
    const std::string file_name = platform::executable_file_name(base_name);
    if (!program_directory.empty() && is_file(program_directory / file_name)) {
        return (program_directory / file_name).string();
    }
    while (!path_list.empty()) {
        const auto end = path_list.find(platform::path_list_separator());
        const fs::path directory(path_list.substr(0, end));
        // Cut the entry off before testing it, so that each pass shortens the list: "/a:/b" leaves
        // "/b", then nothing.
        path_list = end == std::string_view::npos ? std::string_view() : path_list.substr(end + 1);
        const fs::path candidate = directory / file_name;
        // Empty and relative entries are passed over; they would otherwise be searched for in the
        // current folder.
        if (directory.is_absolute() && is_file(candidate) && platform::may_execute(candidate)) {
            return candidate.string();
        }
    }
    throw std::runtime_error(base_name + " was not found beside the program or on PATH");
}

std::string locate_ffmpeg() {
    const char* path_list = std::getenv("PATH");
    return locate_executable("ffmpeg", platform::program_directory(), path_list ? path_list : "");
}

}  // namespace vorlo
