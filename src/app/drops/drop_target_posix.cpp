#include "app/drop_target.h"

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

}  // namespace

void prepare_drops(Tcl_Interp* interp) {
    Display* display = Tk_Display(Tk_MainWindow(interp));
    Tk_CreateErrorHandler(display, BadWindow, -1, -1, ignore_foreign_window_error, display);
    // 2.x: its drop_target command, <<Drop>> with %D, <<DropEnter>> and
    // <<DropLeave>>, and the reader of uri-lists that install_uri_list_reader
    // replaces.
    tcl_call(interp, {"package", "require", "tkdnd", tkdnd_versions});
    install_uri_list_reader(interp);
}

void make_drop_target(const TkRoot& root, std::string_view window) {
    root.call({"tkdnd::drop_target", "register", window, "DND_Files"});
    root.call({"bind", window, "<<Drop>>", std::string(drop_command) + " %D"});
}

}  // namespace vorlo
