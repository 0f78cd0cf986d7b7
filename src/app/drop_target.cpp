/*
 * Registers a widget with tkdnd for files and binds its drop event to the drop command.
 */
#include "app/drop_target.h"

#include <string>

namespace vorlo {

void make_drop_target(const TkRoot& root, std::string_view window) {
    root.call({"tkdnd::drop_target", "register", window, "DND_Files"});
    root.call({"bind", window, "<<Drop>>", std::string(drop_command) + " %D"});
}

}  // namespace vorlo
