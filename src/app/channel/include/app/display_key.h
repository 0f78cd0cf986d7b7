#pragma once

#include <string>
#include <string_view>

namespace vorlo {

// The X display a DISPLAY value names, in one spelling for its many:
// ":160", ":160.0" and "unix:160" are one display (screens of one server
// share its windows), "host:160" another. Empty for what names no display.
std::string display_key(std::string_view display);

}  // namespace vorlo
