#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vorlo::test {

// Starts argv[0] as a desktop would: no standard input, PATH holding only
// the system's directories, the rest of the environment as it is but for
// the `NAME=value` entries of `environment`, in `working_folder`, in a
// process group of its own, as a terminal starts a command. Its standard
// error goes to `error_file`, created or emptied.
pid_t spawn_like_desktop(const std::vector<std::string>& argv, const std::string& error_file = "/dev/null",
                         const std::string& working_folder = "/",
                         const std::vector<std::string>& environment = {});

// The running processes whose command line contains `text`.
std::vector<pid_t> processes_mentioning(const std::string& text);

// Whether a running process's command line contains `text`.
bool process_mentions(const std::string& text);

}  // namespace vorlo::test
