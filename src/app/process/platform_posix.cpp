#include "app/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>

namespace vorlo::platform {

std::filesystem::path program_directory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::string executable_file_name(const std::string& base_name) { return base_name; }

std::string environment_variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

char path_list_separator() { return ':'; }

std::vector<std::string> program_arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

bool may_execute(const std::filesystem::path& file) { return access(file.c_str(), X_OK) == 0; }

namespace {

namespace fs = std::filesystem;

// An absolute folder named by `variable`, or none.
std::optional<fs::path> folder_from(const char* variable) {
    const std::string value = environment_variable(variable);
    if (value.empty() || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

}  // namespace

std::optional<fs::path> private_folder(const fs::path& folder, bool create) {
    if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return std::nullopt;
    }
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return std::nullopt;
    return folder;
}

// The user's state folder; without a home (a service, a bare su) or where
// the state folder is another user's (root in a user's environment), this
// user's private temporary folder, kept until the next restart only.
std::optional<fs::path> records_folder() {
    auto state = folder_from("XDG_STATE_HOME");
    if (!state) {
        if (const auto home = folder_from("HOME")) state = *home / ".local/state";
    }
    if (state) {
        std::error_code ec;
        fs::create_directories(*state, ec);  // the user's own, as the user's tools make it
        const auto ours = private_folder(*state / "vorlo-video-cutter", true);
        if (const auto runs = ours ? private_folder(*ours / "runs", true) : std::nullopt) return runs;
    }
    const fs::path temporary = folder_from("TMPDIR").value_or("/tmp");
    const auto ours = private_folder(temporary / ("vorlo-video-cutter-" + std::to_string(geteuid())), true);
    return ours ? private_folder(*ours / "runs", true) : std::nullopt;
}

}  // namespace vorlo::platform
