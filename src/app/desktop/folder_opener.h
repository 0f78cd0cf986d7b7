#pragma once

#include <string>

namespace vorlo {

// Opens `folder` as a click on it would, in the desktop's own way
// (xdg-open): started without waiting, and reaped when it ends. A folder
// whose name is not UTF-8 is passed on byte for byte.
void open_folder(const std::string& folder);

}  // namespace vorlo
