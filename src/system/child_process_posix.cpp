#include "system/child_process.h"

#include "child_stop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

extern char** environ;

namespace vorlo {
namespace {

std::system_error os_error(int err, const std::string& what) {
    return std::system_error(err, std::generic_category(), what);
}

// Start-up settings of the child: no terminal input, its standard error on
// `error_pipe` if one is given, `keep_open` inherited, a process group of
// its own, and no signal blocked but SIGPIPE, so that writing to a pipe
// nobody reads any more fails instead of ending the child. The program's
// own mask (it takes its ending signals on a thread of its own) is not the
// converter's, and a stop's SIGTERM always reaches it.
class SpawnSettings {
public:
    SpawnSettings(int error_pipe, std::optional<std::intptr_t> keep_open, ProcessGroup group) {
        posix_spawn_file_actions_init(&actions_);
        // The converter reads keys from a terminal: a "q" would end it early,
        // and from the background its terminal settings stop us all (SIGTTOU).
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (error_pipe >= 0) posix_spawn_file_actions_adddup2(&actions_, error_pipe, STDERR_FILENO);
        if (keep_open) {
            const int fd = static_cast<int>(*keep_open);
            posix_spawn_file_actions_adddup2(&actions_, fd, fd);  // the same descriptor, open across exec
        }
        posix_spawnattr_init(&attributes_);
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes_, &mask);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setpgroup(&attributes_, 0);
        const short own_group = group == ProcessGroup::own ? POSIX_SPAWN_SETPGROUP : 0;
        posix_spawnattr_setflags(&attributes_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | own_group));
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

class Pipe {
public:
    Pipe() {
        if (pipe2(fds_, O_CLOEXEC) != 0) throw os_error(errno, "cannot create a pipe");
    }
    ~Pipe() {
        close_read_end();
        close_write_end();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read_end() { close_end(fds_[0]); }
    void close_write_end() { close_end(fds_[1]); }

private:
    static void close_end(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

void read_until_closed(int fd, const OutputReader& reader) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            reader(std::string_view(buffer, static_cast<std::size_t>(n)));
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

ExitStatus wait_for(pid_t pid, const std::string& program) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw os_error(errno, "cannot wait for " + program);
    }
    if (WIFSIGNALED(status)) return {ExitStatus::Ending::signalled, WTERMSIG(status)};
    return {ExitStatus::Ending::exited, WEXITSTATUS(status)};
}

}  // namespace

// The child leads a process group of its own: the stop reaches it and what
// it started in that group.
void stop_child(std::intptr_t child, bool for_good) {
    kill(-static_cast<pid_t>(child), for_good ? SIGKILL : SIGTERM);
}

ExitStatus run_process(const std::vector<std::string>& argv, const OutputReader& read_errors, ChildStop* stop,
                       std::optional<std::intptr_t> keep_open, ProcessGroup group) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    std::optional<Pipe> errors;
    if (read_errors) errors.emplace();
    const SpawnSettings settings(errors ? errors->write_end() : -1, keep_open, group);

    pid_t pid = 0;
    if (int err = posix_spawn(&pid, args[0], settings.actions(), settings.attributes(), args.data(), environ)) {
        throw os_error(err, "cannot start " + argv[0]);
    }
    if (stop) stop->attach(pid);
    if (errors) {
        errors->close_write_end();
        read_until_closed(errors->read_end(), read_errors);
    }
    if (stop) {
        // Ended but not yet collected, its id cannot go to another process
        // while `stop` lets go of it.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        stop->detach();
    }
    return wait_for(pid, argv[0]);
}

}  // namespace vorlo
