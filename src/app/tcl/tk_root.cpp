/*
 * Starts Tcl, then Tk, then the handler of background errors, with a failure ending the
 * construction, and passes later widget commands on to tcl_call.
 */
#include "app/tk_root.h"

#include "app/background_error.h"
#include "app/tcl_call.h"

#include <tk.h>

#include <string>

namespace vorlo {
namespace {

void check(Tcl_Interp* interp, int code) {
    if (code != TCL_OK) throw TclError(Tcl_GetStringResult(interp));
}

}  // namespace

TkRoot::TkRoot(Tcl_Interp* interp) : interp_(interp) {
    check(interp_, Tcl_Init(interp_));
    check(interp_, Tk_Init(interp_));
    install_background_error_handler(interp_);
}

std::string TkRoot::call(const std::vector<std::string_view>& words) const { return tcl_call(interp_, words); }

void TkWidget::configure(std::vector<std::string_view> options) const {
    // For a widget ".a", {"-text", "x"} becomes {".a", "configure", "-text", "x"}.
    options.insert(options.begin(), {path, "configure"});
    root->call(options);
}

}  // namespace vorlo
