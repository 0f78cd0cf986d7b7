#include "conversion/converter_guard.h"
#include "guard_process.h"

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>

namespace vorlo::guard {
namespace {

volatile sig_atomic_t stop_seen = 0;

// The request goes on to the converter, which ends as it would have ended
// had it been asked itself, and the guard settles the run after it.
void note_stop(int signal) {
    const int saved_errno = errno;
    stop_seen = 1;
    pass_on_to_child_in_our_group(signal);
    errno = saved_errno;
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void watch_stop_requests() {
    struct sigaction action {};
    action.sa_handler = note_stop;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool stop_requested() { return stop_seen != 0; }

// A converter that crashed dumped its own core if any; the guard ends by
// the same signal, for the window to read, with none of its own.
void end_as(const ExitStatus& status) {
    if (status.ending == ExitStatus::Ending::signalled) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        signal(status.number, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, status.number);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(status.number);
    }
    std::exit(status.number);
}

}  // namespace vorlo::guard
