#pragma once

#include <string>
#include <vector>

namespace vorlo {

// Splits drop data in Tcl list syntax into its paths, in order: braces
// that group an element are removed, backslash escapes resolved, and each
// path is given back the bytes that path_to_tcl kept for it. Throws
// std::runtime_error when the data is not a well-formed list.
std::vector<std::string> split_drop_data(const std::string& data);

}  // namespace vorlo
