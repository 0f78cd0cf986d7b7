#pragma once

#include <string>
#include <string_view>

namespace vorlo {

// Paths through Tcl's strings, byte for byte. A path may hold any byte, but
// Tcl's string commands (tkdnd's substitution of %D among them) read a byte
// that is not UTF-8 as the character of that number: "Vortr\xE4g.mkv" would
// come back as "Vorträg.mkv", another file. Such a byte travels as one of
// the unpaired low surrogates U+DC80..U+DCFF, which no UTF-8 text holds.

// `text` with each byte that is not part of UTF-8 written by `write_byte`.
std::string with_bytes_not_utf8(std::string_view text, void (*write_byte)(std::string& out, unsigned char byte));

// The path as a Tcl string that keeps every byte.
std::string path_to_tcl(std::string_view path);

// The bytes again. Tcl 8.6 also writes a character beyond U+FFFF as a pair
// of surrogates of three bytes each; the pair becomes its character again.
std::string path_from_tcl(std::string_view text);

}  // namespace vorlo
