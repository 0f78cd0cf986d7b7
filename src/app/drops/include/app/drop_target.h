#pragma once

#include "app/tk_root.h"

#include <string_view>

namespace vorlo {

// The Tcl command that receives drops: the application defines it. It is
// called with the dropped paths as one Tcl list, or with a token for the
// list that the drop carried (take_dropped_list), and answers "copy" or
// "refuse_drop".
inline constexpr const char* drop_command = "vorlo_drop";

// The Tcl command that the application defines to hear of a drop whose
// files could not be read from the program they came from; it is called
// with one line that says so.
inline constexpr const char* drop_failed_command = "vorlo_drop_failed";

// Readies the interpreter's windows for drops from the desktop's file
// manager: XDND on X11, OLE on Windows. One implementation file each.
void prepare_drops(Tcl_Interp* interp);

// Makes `window` take dropped files and hand them to drop_command, and
// announce files dragged over it and away again with the virtual events
// <<DropEnter>> and <<DropLeave>>. Drag and drop picks the innermost window
// under the pointer, so each widget that files may land on needs this.
void make_drop_target(const TkRoot& root, std::string_view window);

}  // namespace vorlo
