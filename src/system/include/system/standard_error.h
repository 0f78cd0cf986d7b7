#pragma once

#include <string_view>

namespace vorlo {

// Standard error, shared by the converter's output that the program passes
// on and the program's own lines: a line of ours always starts on a line
// of its own, even where the converter left its progress line open (it
// ends each with "\r"). Any thread.
void pass_on_to_standard_error(std::string_view output);
// `line` without its line break.
void write_line_to_standard_error(std::string_view line);

}  // namespace vorlo
