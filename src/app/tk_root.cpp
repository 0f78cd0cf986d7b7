#include "app/tk_root.h"

#include "app/file_uri_decoder.h"
#include "app/tcl_call.h"

#include <tk.h>

namespace vorlo {
namespace {

constexpr const char* tkdnd_versions = "2.6-3";

void check(Tcl_Interp* interp, int code) {
    if (code != TCL_OK) throw TclError(Tcl_GetStringResult(interp));
}

}  // namespace

TkRoot::TkRoot(Tcl_Interp* interp) : interp_(interp) {
    check(interp_, Tcl_Init(interp_));
    check(interp_, Tk_Init(interp_));
    // 2.x: its drop_target command, <<Drop>> with %D, and the urn_unquote
    // that install_file_uri_decoder replaces.
    tcl_call(interp_, {"package", "require", "tkdnd", tkdnd_versions});
    install_file_uri_decoder(interp_);
}

std::string TkRoot::call(const std::vector<std::string_view>& words) const {
    return tcl_call(interp_, words);
}

void TkWidget::configure(std::vector<std::string_view> options) const {
    options.insert(options.begin(), {path, "configure"});
    root->call(options);
}

}  // namespace vorlo
