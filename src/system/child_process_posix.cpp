#include "system/child_process.h"

#include "child_stop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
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
    SpawnSettings(int error_pipe, std::optional<std::intptr_t> keep_open) {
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
        posix_spawnattr_setflags(&attributes_,
                                 static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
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

// A reader that throws hears no more, but the pipe is read to its end: the
// child goes on undisturbed, and is waited for before the error goes on.
std::exception_ptr read_until_closed(int fd, const OutputReader& reader) {
    std::exception_ptr failure;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0 && !failure) {
            try {
                reader(std::string_view(buffer, static_cast<std::size_t>(n)));
            } catch (...) {
                failure = std::current_exception();
            }
        } else if (n == 0 || (n < 0 && errno != EINTR)) {
            return failure;
        }
    }
}

pid_t spawn_in_own_group(char* const* args, int error_pipe, std::optional<std::intptr_t> keep_open,
                         const std::string& program) {
    const SpawnSettings settings(error_pipe, keep_open);
    pid_t pid = 0;
    if (int err = posix_spawn(&pid, args[0], settings.actions(), settings.attributes(), args, environ)) {
        throw os_error(err, "cannot start " + program);
    }
    return pid;
}

// The child in our group (a guard's converter) while it runs, and the last
// signal passed on to it, for a child that starts after the signal came.
std::atomic<pid_t> child_in_our_group{0};
std::atomic<int> signal_for_child_in_our_group{0};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

[[noreturn]] void report_and_exit(int report) {
    const int err = errno;
    [[maybe_unused]] const ssize_t written = write(report, &err, sizeof err);
    _exit(127);
}

// The child's side of start_in_our_group: the same settings as a spawned
// child's but its group, and the kernel's promise to kill it when the
// thread that started it ends (Linux). Between fork and exec only calls
// that are safe there: the parent has threads.
[[noreturn]] void become_child_in_our_group(char* const* args, int error_pipe, std::optional<std::intptr_t> keep_open,
                                            pid_t parent, int report) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &defaults, nullptr);
    // A parent that ended before the promise took has no child left.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0) report_and_exit(report);
    if (error_pipe >= 0 && dup2(error_pipe, STDERR_FILENO) < 0) report_and_exit(report);
    if (keep_open && fcntl(static_cast<int>(*keep_open), F_SETFD, 0) != 0) report_and_exit(report);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGPIPE);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    execve(args[0], args, environ);
    report_and_exit(report);
}

// Forks rather than spawns: only a child of its own making can ask the
// kernel to end it with its parent. All signals are blocked across the fork,
// so no handler of ours runs in the child; a signal passed on before the
// child is known reaches it once it is.
pid_t start_in_our_group(char* const* args, int error_pipe, std::optional<std::intptr_t> keep_open,
                         const std::string& program) {
    Pipe report;  // closed by a successful exec; carries errno otherwise
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) become_child_in_our_group(args, error_pipe, keep_open, parent, report.write_end());
    const int fork_error = errno;
    if (pid > 0) {
        child_in_our_group.store(pid);
        if (const int signal = signal_for_child_in_our_group.load()) kill(pid, signal);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) throw os_error(fork_error, "cannot start " + program);
    report.close_write_end();
    int err = 0;
    ssize_t n = 0;
    while ((n = read(report.read_end(), &err, sizeof err)) < 0 && errno == EINTR) {
    }
    if (n == sizeof err) {
        child_in_our_group.store(0);
        waitpid(pid, nullptr, 0);
        throw os_error(err, "cannot start " + program);
    }
    return pid;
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
    const int error_pipe = errors ? errors->write_end() : -1;
    const pid_t pid = group == ProcessGroup::ours ? start_in_our_group(args.data(), error_pipe, keep_open, argv[0])
                                                  : spawn_in_own_group(args.data(), error_pipe, keep_open, argv[0]);
    if (stop) stop->attach(pid);
    std::exception_ptr reader_failed;
    if (errors) {
        errors->close_write_end();
        reader_failed = read_until_closed(errors->read_end(), read_errors);
    }
    // Ended but not yet collected, its id cannot go to another process
    // while `stop` and the signals passed on let go of it.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    if (stop) stop->detach();
    if (group == ProcessGroup::ours) child_in_our_group.store(0);
    const ExitStatus status = wait_for(pid, argv[0]);
    if (reader_failed) std::rethrow_exception(reader_failed);
    return status;
}

void pass_on_to_child_in_our_group(int signal) {
    signal_for_child_in_our_group.store(signal);
    if (const pid_t child = child_in_our_group.load(); child > 0) kill(child, signal);
}

}  // namespace vorlo
