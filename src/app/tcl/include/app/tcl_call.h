#pragma once

#include <tcl.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

class TclError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Invokes one Tcl command whose words are given one by one. Nothing is
// parsed as script, so paths and messages reach the command exactly.
// Returns the command's result; throws TclError with it on failure.
std::string tcl_call(Tcl_Interp* interp, const std::vector<std::string_view>& words);

}  // namespace vorlo
