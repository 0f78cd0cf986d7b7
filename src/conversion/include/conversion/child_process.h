#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// How a child process ended.
struct ExitStatus {
    enum class Ending { exited, signalled };
    Ending ending = Ending::exited;
    int number = 0;  // the exit code, or the signal that ended it

    bool succeeded() const { return ending == Ending::exited && number == 0; }
    std::string describe() const;  // "exit status 1", "signal 9"
};

// Receives a child's standard error as it arrives, in pieces of any size.
using OutputReader = std::function<void(std::string_view)>;

// Runs argv[0] (a path; no shell, no search) with argv as its arguments and
// the program's own working directory and environment, and waits for it
// with no time limit. Standard input is empty (/dev/null), standard output
// the program's own; standard error too, unless `read_errors` is given:
// then it is a pipe that the calling thread reads, blocking, until the
// child closes it. A child whose reader has gone away is not killed by
// writing to it.
// Throws std::system_error when the child cannot start.
ExitStatus run_process(const std::vector<std::string>& argv, const OutputReader& read_errors = nullptr);

}  // namespace vorlo
