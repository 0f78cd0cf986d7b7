#pragma once

#include <tcl.h>

#include <string>
#include <string_view>

namespace vorlo {

// Replaces each %XX of a URI by the byte XX. The result is the UTF-8 text
// that file managers encoded, bytes passed through as they stand.
std::string percent_decode(std::string_view uri);

// tkdnd 2.6 decodes each %XX of a dropped file:// URI into one character,
// so every non-ASCII file name ("Präsentation.mov") arrives garbled. This
// puts a byte-wise decoder in the place of its own.
void install_file_uri_decoder(Tcl_Interp* interp);

}  // namespace vorlo
