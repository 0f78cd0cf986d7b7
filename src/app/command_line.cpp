#include "app/command_line.h"

#include <filesystem>

namespace vorlo {

std::vector<std::string> files_from_command_line(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        if (!argument.empty()) files.push_back(std::filesystem::absolute(argument).string());
    }
    return files;
}

}  // namespace vorlo
