#pragma once

#include <string>
#include <string_view>

namespace vorlo {

// The system's file chooser (Tk's own, on X11) lists a name that is not
// UTF-8 with each such byte shown as the character of that number:
// "d\xE4.mkv" shows as "dä.mkv", and choosing it hands back that text, the
// name of another file (which Tk's chooser refuses when there is none).

// A name as the chooser shows it.
std::string name_as_chooser_shows(std::string_view name);

// The file that the chooser's `shown` path stands for: `shown` itself, as
// Tk's chooser only hands back a name that exists. Throws
// std::runtime_error with a one-line reason naming the file when another
// file in its folder shows under the same name, which the user may have
// meant instead.
std::string chosen_file(const std::string& shown);

}  // namespace vorlo
