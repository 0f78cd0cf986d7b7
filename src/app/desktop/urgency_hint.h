#pragma once

#include "app/tk_root.h"

namespace vorlo {

// Sets or clears the urgency hint of the main window's frame, by which X
// window managers and task bars draw attention to it.
void set_urgency_hint(const TkRoot& root, bool urgent);

}  // namespace vorlo
