#include "app/tk_root.h"

#include "app/background_error.h"
#include "app/tcl_call.h"
#include "app/uri_list.h"

#include <tk.h>

#include <string>

namespace vorlo {
namespace {

constexpr const char* tkdnd_versions = "2.6-3";

// A drag source that exits mid-drop leaves our next request to its window
// failing; Tk's default for such an error ends the program. Errors about
// windows of our own still do.
int ignore_foreign_window_error(ClientData display, XErrorEvent* error) {
    if (Tk_IdToWindow(static_cast<Display*>(display), error->resourceid) != nullptr) return 1;
    report_background_error("ignored an X error (code " + std::to_string(error->error_code) + ", request " +
                            std::to_string(error->request_code) + ") about a window of another program");
    return 0;
}

void check(Tcl_Interp* interp, int code) {
    if (code != TCL_OK) throw TclError(Tcl_GetStringResult(interp));
}

}  // namespace

TkRoot::TkRoot(Tcl_Interp* interp) : interp_(interp) {
    check(interp_, Tcl_Init(interp_));
    check(interp_, Tk_Init(interp_));
    install_background_error_handler(interp_);
    Display* display = Tk_Display(Tk_MainWindow(interp_));
    Tk_CreateErrorHandler(display, BadWindow, -1, -1, ignore_foreign_window_error, display);
    // 2.x: its drop_target command, <<Drop>> with %D, and the reader of
    // uri-lists that install_uri_list_reader replaces.
    tcl_call(interp_, {"package", "require", "tkdnd", tkdnd_versions});
    install_uri_list_reader(interp_);
}

std::string TkRoot::call(const std::vector<std::string_view>& words) const { return tcl_call(interp_, words); }

void TkWidget::configure(std::vector<std::string_view> options) const {
    options.insert(options.begin(), {path, "configure"});
    root->call(options);
}

}  // namespace vorlo
