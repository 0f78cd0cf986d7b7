#pragma once

#include <functional>
#include <memory>

namespace vorlo {

// The signals that end a program from its terminal or its session (Ctrl+C,
// kill, the hang-up at logout) are taken on a thread of their own, where
// the program ends as a cancel would: its converters stopped, their pieces
// removed, earlier pieces put back. Then it ends as the signal would have
// ended it. One implementation file per platform; Windows sends a program
// without a console no such signal.
class EndingSignals {
public:
    // Construct first in main, before any other thread starts: every
    // thread then leaves these signals to this one. A signal ignored at
    // start (nohup) stays ignored.
    EndingSignals();
    ~EndingSignals();

    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // UI thread, once: what a signal does before the program ends. Until
    // it is given, a signal waits; one that came meanwhile is taken then.
    void on_signal(std::function<void()> tidy_up);

private:
    struct Taker;
    std::unique_ptr<Taker> taker_;
};

}  // namespace vorlo
