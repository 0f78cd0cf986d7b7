#include "support/processes.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <spawn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace vorlo::test {

pid_t spawn_like_desktop(const std::vector<std::string>& argv, const std::string& error_file,
                         const std::string& working_folder) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("PATH=", 0) != 0) env.emplace_back(*e);
    }
    std::vector<char*> envp, args;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    pid_t pid = 0;
    const int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err) throw std::system_error(err, std::generic_category(), "cannot start " + argv[0]);
    return pid;
}

bool process_mentions(const std::string& text) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string cmdline = read_file(entry.path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace vorlo::test
