#pragma once

#include <string>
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

// Runs argv[0] (a path; no shell, no search) with argv as its arguments and
// the program's own streams, working directory and environment, and waits
// for it with no time limit. Throws std::system_error when it cannot start.
ExitStatus run_process(const std::vector<std::string>& argv);

}  // namespace vorlo
