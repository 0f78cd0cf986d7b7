#pragma once

#include <string>
#include <string_view>

namespace vorlo {

// Text for a notice or a row: control characters (a file name may hold a
// line break) become spaces, and text longer than `limit` bytes is cut
// where a character starts and ends in "…".
std::string one_line(std::string_view text, std::size_t limit);

// A name of at most `limit` bytes on one line: a longer one keeps its start
// and its end (the extension) around a "…".
std::string shortened_name(std::string_view name, std::size_t limit);

}  // namespace vorlo
