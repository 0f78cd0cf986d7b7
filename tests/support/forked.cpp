#include "support/unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vorlo::test {

std::string run_unprivileged(const std::function<std::string()>& body) {
    if (geteuid() != 0) return body();
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string result = "cannot drop privileges";
        if (setgid(65534) == 0 && setuid(65534) == 0) result = body();
        const auto written = write(fds[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

}  // namespace vorlo::test
