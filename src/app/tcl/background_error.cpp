/*
 * Turns errors that have no caller to return to into one line on standard error. C++ code calls
 * report_background_error directly, and Tcl reaches the same function through a command registered
 * as the interpreter's handler.
 */
#include "app/background_error.h"

#include "app/tcl_call.h"
#include "system/standard_error.h"

#include <string>

namespace vorlo {
namespace {

constexpr const char* handler_command = "::vorlo::background_error";

// interp bgerror calls it with the message and the error's options.
int background_error_proc(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // The count includes the command's own name, so 2 means a message was given; the options may
    // follow and are not used.
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "message ?options?");
        return TCL_ERROR;
    }
    report_background_error(Tcl_GetString(objv[1]));
    return TCL_OK;
}

}  // namespace

void report_background_error(std::string_view message) {
    std::string line(message);
    // Line breaks become spaces, so that "a\nb" is written as the single line "a b".
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    write_line_to_standard_error("vorlo-video-cutter: " + line);
}

void install_background_error_handler(Tcl_Interp* interp) {
    Tcl_CreateObjCommand(interp, handler_command, background_error_proc, nullptr, nullptr);
    tcl_call(interp, {"interp", "bgerror", "", handler_command});
}

}  // namespace vorlo
