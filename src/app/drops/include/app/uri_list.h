#pragma once

#include <tcl.h>

#include <optional>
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

// Whether the list has an item: read up to its first one.
bool has_items(std::string_view list);

// tkdnd 2.6 reads a dropped text/uri-list word by word, decodes each %XX
// into one character (so "Präsentation.mov" arrives garbled), drops the
// authority of file://host/ URIs and turns comment words into files, and
// then writes the list out again as text for its binding's %D. This puts a
// reader of the program's own in the place of its reader: the list is kept
// as it came, and tkdnd is handed a short token for it, so that neither
// tkdnd nor the UI thread walks the list (parse_uri_list does, on the
// batch's worker).
void install_uri_list_reader(Tcl_Interp* interp);

// The list kept for the drop whose token is `data`, once; none when `data`
// is no such token (the drop carried another type, which tkdnd read).
std::optional<std::string> take_dropped_uri_list(Tcl_Interp* interp, std::string_view data);

}  // namespace vorlo
