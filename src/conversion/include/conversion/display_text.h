#pragma once

#include <string>
#include <string_view>

namespace vorlo {

// The length of the well-formed UTF-8 character that `text` starts with:
// 1 to 4 bytes, or 0 for a byte that starts none (a name may hold any byte
// but '/' and NUL).
std::size_t utf8_character_length(std::string_view text);

// Text for a notice or a row: control characters (a file name may hold a
// line break) become spaces, a byte that is not UTF-8 becomes "�", and
// text longer than `limit` bytes is cut where a character starts and ends
// in "…".
std::string one_line(std::string_view text, std::size_t limit);

// A name of at most `limit` bytes on one line, readable as one_line makes it: a longer one keeps its start
// and its end (the extension) around a "…".
std::string shortened_name(std::string_view name, std::size_t limit);

}  // namespace vorlo
