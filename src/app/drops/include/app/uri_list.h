#pragma once

#include <tcl.h>

#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// Replaces each %XX of a URI by the byte XX. The result is the UTF-8 text
// that file managers encoded, bytes passed through as they stand.
std::string percent_decode(std::string_view uri);

// The items of a text/uri-list (RFC 2483: one URI a line, lines ending in
// CRLF or LF, "#" lines are comments), in order. A file: URI for this
// computer (RFC 8089: empty or "localhost" authority, or none) becomes its
// absolute path; any other item stays as it came, for the batch to refuse
// by name, never a path relative to the working folder.
std::vector<std::string> parse_uri_list(std::string_view list);

// tkdnd 2.6 reads a dropped text/uri-list word by word, decodes each %XX
// into one character (so "Präsentation.mov" arrives garbled), drops the
// authority of file://host/ URIs and turns comment words into files. This
// puts parse_uri_list in the place of its reader.
void install_uri_list_reader(Tcl_Interp* interp);

}  // namespace vorlo
