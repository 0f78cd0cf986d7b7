#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// Replaces each %XX of a URI by the byte XX. The result is the UTF-8 text
// that file managers encoded, bytes passed through as they stand.
std::string percent_decode(std::string_view uri);

// The absolute path of a file: URI for this computer (RFC 8089: empty or
// "localhost" authority, or none), or the URI itself as it came, never a
// path relative to the working folder.
std::string local_path(std::string_view uri);

// Whether `item` is a file: URI, in any letter case.
bool is_file_uri(std::string_view item);

// The items of a text/uri-list (RFC 2483: one URI a line, lines ending in
// CRLF or LF, "#" lines are comments), in order, each read by local_path:
// any item that is not a file of this computer stays as it came, for the
// batch to refuse by name.
std::vector<std::string> parse_uri_list(std::string_view list);

// The lines of a list that are neither empty nor comments, trimmed, one at
// a time: `next` gives the next one, or an empty view at the end.
class ListLines {
public:
    ListLines(std::string_view text, bool comments) : rest_(text), comments_(comments) {}
    std::string_view next();

private:
    std::string_view rest_;
    bool comments_;
};

}  // namespace vorlo
