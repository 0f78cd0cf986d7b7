/*
 * Reads text/uri-list data into paths. parse_uri_list draws lines from ListLines and passes each
 * to local_path, which checks the scheme and authority before percent_decode touches the path.
 * What fails those checks comes back undecoded.
 */
#include "app/uri_list.h"

#include <algorithm>
#include <cctype>

namespace vorlo {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    return line;
}

}  // namespace

std::string percent_decode(std::string_view uri) {
    std::string out;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // Both digits must be present and valid, or the % is copied as it stands. Decoding is a
        // single pass: %2541 becomes %41, not A.
        const int high = i + 2 < uri.size() && uri[i] == '%' ? hex_value(uri[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(uri[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

bool is_file_uri(std::string_view item) { return starts_with_ignoring_case(item, "file:"); }

std::string local_path(std::string_view uri) {
    if (!is_file_uri(uri)) return std::string(uri);
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        const std::string_view authority = rest.substr(0, slash);
        // The size test is needed because the comparison checks only a prefix, which
        // localhost.example would pass too.
        const bool this_computer =
            authority.empty() || (authority.size() == 9 && starts_with_ignoring_case(authority, "localhost"));
        if (slash == std::string_view::npos || !this_computer) return std::string(uri);
        rest.remove_prefix(slash);
    }
    // Reached with or without an authority: file:/a passes, while file:a is returned unchanged.
    if (!rest.starts_with('/')) return std::string(uri);
    return percent_decode(rest);
}

std::string_view ListLines::next() {
    while (!rest_.empty()) {
        const auto end = rest_.find('\n');
        const std::string_view line = trimmed(rest_.substr(0, end));
        // The last line may lack a newline; emptying rest_ then ends the loop on the next call.
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        // Blank lines are skipped here, so an empty view can only mean the end, which callers'
        // loops rely on. Trimming has already removed the CR of a CRLF.
        if (!line.empty() && !(comments_ && line.starts_with('#'))) return line;
    }
    return {};
}

std::vector<std::string> parse_uri_list(std::string_view list) {
    std::vector<std::string> items;
    ListLines lines(list, true);
    for (std::string_view line = lines.next(); !line.empty(); line = lines.next())
        items.push_back(local_path(line));
    return items;
}

}  // namespace vorlo
