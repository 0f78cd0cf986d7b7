#include "app/ending_signals.h"

#include "app/background_error.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace vorlo {
namespace {

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaddset(&set, signal);
    }
    return set;
}

// Ends the process as `signal` ends it, so that a shell sees 128 + signal.
[[noreturn]] void end_as(int signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::_Exit(128 + signal);  // not reached
}

}  // namespace

struct EndingSignals::Taker {
    sigset_t signals = ending_signals();
    std::mutex mutex;
    std::function<void()> tidy_up;
    std::atomic<bool> closing = false;
    std::thread thread;

    void take() {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) continue;
            if (closing) return;
            std::function<void()> action;
            {
                std::lock_guard lock(mutex);
                action = tidy_up;
            }
            if (action) {
                report_background_error("ending on " + std::string(strsignal(signal)) +
                                        ": stopping the conversions");
                try {
                    action();
                } catch (const std::exception& e) {
                    report_background_error(e.what());
                }
            }
            end_as(signal);
        }
    }
};

// The signals are blocked here, in every thread to come, but taken only
// once the program says what to do: a thread started before Tk would make
// every stdio read of Xlib's start-up take a lock, a third of a plain
// window's start-up time.
EndingSignals::EndingSignals() : taker_(std::make_unique<Taker>()) {
    pthread_sigmask(SIG_BLOCK, &taker_->signals, nullptr);
}

// When the program ends before it took its signals (its files handed to
// an open window, or start-up failed), one that came meanwhile ends it now;
// otherwise the taker is woken by one of its own signals and told to let
// it pass.
EndingSignals::~EndingSignals() {
    if (!taker_->thread.joinable()) {
        sigset_t pending;
        sigpending(&pending);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            if (sigismember(&taker_->signals, signal) && sigismember(&pending, signal)) end_as(signal);
        }
        return;
    }
    taker_->closing = true;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigismember(&taker_->signals, signal)) {
            pthread_kill(taker_->thread.native_handle(), signal);
            break;
        }
    }
    taker_->thread.join();
}

void EndingSignals::on_signal(std::function<void()> tidy_up) {
    {
        std::lock_guard lock(taker_->mutex);
        taker_->tidy_up = std::move(tidy_up);
    }
    if (taker_->thread.joinable() || sigisemptyset(&taker_->signals)) return;
    taker_->thread = std::thread([taker = taker_.get()] { taker->take(); });
}

}  // namespace vorlo
