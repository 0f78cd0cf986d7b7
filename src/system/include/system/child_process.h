#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// How a child process ended.
struct ExitStatus {
    // crashed: Windows ended it for a fault (a status of 0xC0000000 or more)
    enum class Ending { exited, signalled, crashed };
    Ending ending = Ending::exited;
    int number = 0;  // the exit code, the signal, or the fault's status (its bits)

    bool succeeded() const { return ending == Ending::exited && number == 0; }
    std::string describe() const;  // "exit status 1", "signal 9", "a crash (0xC0000005)"
};

// Receives a child's standard error as it arrives, in pieces of any size.
using OutputReader = std::function<void(std::string_view)>;

// Lets another thread end the child that run_process runs: politely first
// (it may still close its files), for good if it does not end. A request
// made before the child starts reaches it as soon as it runs.
class ChildStop {
public:
    void request();  // any thread
    void force();    // any thread
    bool requested() const;

    // For run_process: the child that now runs, and its end.
    void attach(std::intptr_t child);
    void detach();

private:
    mutable std::mutex mutex_;
    std::intptr_t child_ = 0;  // a process id or handle; 0 while none runs
    bool requested_ = false;
};

// Runs argv[0] (a path; no shell, no search) with argv as its arguments and
// the program's own working directory and environment, and waits for it
// with no time limit. Standard input is empty (/dev/null), standard output
// the program's own; standard error too, unless `read_errors` is given:
// then it is a pipe that the calling thread reads, blocking, until the
// child closes it. A child whose reader has gone away is not killed by
// writing to it.
// Throws std::runtime_error naming argv[0] when the child cannot start.
// With `stop`, another thread may end the child early, and with it every
// process it started that stays in its group. The child runs in a process
// group of its own, so that a terminal's Ctrl+C reaches only the program,
// which decides, unless `group` says it belongs to ours: a guard's
// converter, which a stop of the guard reaches with it, and which never
// outlives us (on Linux the kernel kills it when the calling thread ends;
// on Windows the guard's job does). It inherits no handle of ours but
// `keep_open`, a file it holds open as long as it runs.
enum class ProcessGroup { own, ours };
ExitStatus run_process(const std::vector<std::string>& argv, const OutputReader& read_errors = nullptr,
                       ChildStop* stop = nullptr, std::optional<std::intptr_t> keep_open = std::nullopt,
                       ProcessGroup group = ProcessGroup::own);

// POSIX: sends `signal` to the child that run_process runs in our group,
// and to the one it starts next if none runs yet. Safe in a signal handler;
// for a guard, which runs one such child in its life.
void pass_on_to_child_in_our_group(int signal);

}  // namespace vorlo
