/*
 * Starts a program with posix_spawn, blocks in waitpid until it ends and turns the raw wait status
 * into an ExitStatus.
 */
#include "conversion/child_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace vorlo {

ExitStatus run_process(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    if (int err = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ)) {
        throw std::system_error(err, std::generic_category(), "cannot start " + argv[0]);
    }
    int status = 0;
    // A handled signal can interrupt the wait while the child still runs, so EINTR only waits
    // again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot wait for " + argv[0]);
        }
    }
    if (WIFSIGNALED(status)) return {ExitStatus::Ending::signalled, WTERMSIG(status)};
    return {ExitStatus::Ending::exited, WEXITSTATUS(status)};
}

}  // namespace vorlo
