#pragma once

#include <tcl.h>

#include <string_view>

namespace vorlo {

// Errors that arise where nobody waits for an answer (posted work, timers,
// Tcl's own background errors) are written to standard error as one plain
// line: never swallowed, and never shown as a dialog full of Tcl internals.
void report_background_error(std::string_view message);

// Makes report_background_error the interpreter's handler of background errors.
void install_background_error_handler(Tcl_Interp* interp);

}  // namespace vorlo
