/*
 * Starts programs under controlled conditions and finds running ones by their command line. The
 * starter builds the child's environment, then its redirections and process group, and hands all
 * of it to posix_spawn; the caller gets the pid and has to end and reap the child. The search
 * reads /proc afresh on each call, so its result is a snapshot.
 */
#include "support/processes.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <spawn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace vorlo::test {

pid_t spawn_like_desktop(const std::vector<std::string>& argv, const std::string& error_file,
                         const std::string& working_folder, const std::vector<std::string>& environment) {
    std::vector<std::string> env = environment;
    env.emplace_back("PATH=/usr/bin:/bin");
    const auto is_set = [&](const std::string& entry) {
        // The name keeps its "=": without it, an inherited "PA=1" would look set already because
        // "PATH=…" begins with "PA".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    };
    for (char** e = environ; *e; ++e) {
        if (!is_set(*e)) env.emplace_back(*e);
    }
    // These vectors hold pointers into `env` and `argv`, so `env` must be complete by now: a later
    // addition could move its strings.
    std::vector<char*> envp, args;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 0 and 2 are replaced; standard output is not, and the child shares the caller's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    // A process group of its own, as a terminal gives each command line.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path. It returns its error number
    // instead of setting errno.
    const int err = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err) throw std::system_error(err, std::generic_category(), "cannot start " + argv[0]);
    return pid;
}

std::vector<pid_t> processes_mentioning(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = read_file(entry.path() / "cmdline");
        // Arguments are separated by NUL in /proc; as spaces, they let `text` span several, such
        // as "sh -c".
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

bool process_mentions(const std::string& text) { return !processes_mentioning(text).empty(); }

}  // namespace vorlo::test
