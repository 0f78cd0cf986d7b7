#pragma once

#include <string>
#include <vector>

namespace vorlo {

// Splits a Tcl list of paths (the chooser's answer, a drop on Windows) into
// its paths, in order: braces that group an element are removed, backslash
// escapes resolved, each path read by path_from_tcl. Throws
// std::runtime_error when the data is not a well-formed list.
std::vector<std::string> split_drop_data(const std::string& data);

}  // namespace vorlo
