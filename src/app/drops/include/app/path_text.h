#pragma once

#include <string>
#include <string_view>

namespace vorlo {

// `text` with each byte that is not part of UTF-8 written by `write_byte`.
std::string with_bytes_not_utf8(std::string_view text, void (*write_byte)(std::string& out, unsigned char byte));

// A path from one of Tcl's strings (the chooser's answer, a drop on
// Windows) as UTF-8: Tcl 8.6 writes a character beyond U+FFFF as a pair of
// surrogates of three bytes each, and the pair becomes its character again.
std::string path_from_tcl(std::string_view text);

}  // namespace vorlo
