#pragma once

#include <string>
#include <vector>

namespace vorlo {

// The files named by the program's arguments, as a desktop's "Open With"
// passes them: each argument is a path, read against the folder the
// program was started in; empty ones name nothing.
std::vector<std::string> files_from_command_line(const std::vector<std::string>& arguments);

}  // namespace vorlo
