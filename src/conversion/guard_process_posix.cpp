#include "conversion/converter_guard.h"
#include "guard_process.h"

#include <signal.h>

#include <cstdlib>

namespace vorlo::guard {
namespace {

volatile sig_atomic_t stop_seen = 0;

void note_stop(int) { stop_seen = 1; }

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

void end_as(const ExitStatus& status) {
    if (status.ending == ExitStatus::Ending::signalled) {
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
