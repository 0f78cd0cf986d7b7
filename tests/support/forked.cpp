/*
 * Runs a test's function, as a rule in a forked child that sends its string back through a pipe,
 * so that a changed user or mount table ends with the child. An exception's text comes back like a
 * result.
 */
#include "support/forked.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vorlo::test {

namespace {

// Runs `body` in a forked child after `prepare` and returns what it
// returns, or `unprepared` when `prepare` failed.
std::string run_in_child(const std::function<bool()>& prepare, const std::string& unprepared,
                         const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string result = unprepared;
        try {
            if (prepare()) result = body();
        } catch (const std::exception& e) {
            result = e.what();  // the child must not unwind into the test's own code
        }
        const auto written = write(fds[1], result.data(), result.size());
        // _exit skips the exit handlers and unflushed stdio buffers inherited from the parent.
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // While this copy stays open, the read loop never sees end of file.
    close(fds[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

}  // namespace

std::string run_forked(const std::function<std::string()>& body) {
    return run_in_child([] { return true; }, "", body);
}

std::string run_unprivileged(const std::function<std::string()>& body) {
    if (geteuid() != 0) return body();
    // The group changes first: once root is given up, setgid would be refused.
    return run_in_child([] { return setgid(65534) == 0 && setuid(65534) == 0; }, "cannot drop privileges", body);
}

std::string run_in_private_mounts(const std::function<std::string()>& body) {
    // A new namespace can still propagate mounts to the old one; marking everything below /
    // private stops that.
    return run_in_child(
        [] { return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0; },
        no_mount_namespace, body);
}

}  // namespace vorlo::test
