/*
 * Answers the platform questions through /proc, the environment and access().
 */
#include "platform.h"

#include <unistd.h>

#include <cstdlib>

namespace vorlo::platform {

std::filesystem::path program_directory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the empty path makes locate_executable skip the program's
    // folder.
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::string executable_file_name(const std::string& base_name) { return base_name; }

std::string environment_variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

char path_list_separator() { return ':'; }

std::vector<std::string> program_arguments(int argc, char** argv) {
    // With argc 0, argv + 1 would lie beyond argv + argc, an invalid range.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

bool may_execute(const std::filesystem::path& file) { return access(file.c_str(), X_OK) == 0; }

}  // namespace vorlo::platform
