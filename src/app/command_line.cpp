/*
 * Turns the command line's arguments into absolute UTF-8 paths, skipping empty ones, so that they
 * no longer depend on the working directory.
 */
#include "app/command_line.h"

#include "conversion/utf8_path.h"

#include <filesystem>

namespace vorlo {

std::vector<std::string> files_from_command_line(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        if (!argument.empty()) files.push_back(utf8_of(std::filesystem::absolute(path_from_utf8(argument))));
    }
    return files;
}

}  // namespace vorlo
