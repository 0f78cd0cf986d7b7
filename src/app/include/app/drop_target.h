#pragma once

#include "app/tk_root.h"

#include <string_view>

namespace vorlo {

// The Tcl command that receives drops: the application defines it.
inline constexpr const char* drop_command = "vorlo_drop";

// Makes `window` take dropped files and hand them to drop_command. Drag
// and drop picks the innermost window under the pointer, so each widget
// of the window that files may land on needs this.
void make_drop_target(const TkRoot& root, std::string_view window);

}  // namespace vorlo
