/*
 * Carries a list of files to open as one message of bytes: a header line, an optional startup id,
 * then the paths, each ended by a NUL, with one more NUL as the end mark. encode_open_request
 * builds it, is_whole_open_request tells a reader of a growing buffer when to stop, and
 * decode_open_request then checks all of it and returns nothing if any part is wrong.
 */
#include "app/open_request.h"

#include "system/utf8_path.h"

namespace vorlo {
namespace {

constexpr std::string_view header_without_id = "vorlo-video-cutter open 2\n";
constexpr std::string_view header_with_id = "vorlo-video-cutter open 3\n";
// The length is given explicitly: without it the view would stop at the first NUL and be empty.
constexpr std::string_view end_of_paths = std::string_view("\0\0", 2);
constexpr std::size_t longest_startup_id = 512;

// The length of the UTF-8 sequence that starts with `lead`; 0 for a byte
// that starts none.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = sequence_length(lead);
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if (!is_continuation(static_cast<unsigned char>(text[at + i]))) return false;
        }
        const auto second = static_cast<unsigned char>(length > 1 ? text[at + 1] : 0);
        // These leads narrow the range of the second byte: E0 80 80 would be overlong, ED A0 80 is
        // the surrogate U+D800, and F4 90 80 80 would be U+110000.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
        at += length;
    }
    return true;
}

bool matches_header_so_far(std::string_view received, std::string_view header) {
    // Compares only as far as both go, so "vorlo" or an empty buffer still matches both headers.
    const std::size_t common = std::min(received.size(), header.size());
    return received.substr(0, common) == header.substr(0, common);
}

}  // namespace

bool is_startup_id(std::string_view id) {
    if (id.empty() || id.size() > longest_startup_id || !is_utf8(id)) return false;
    for (const char c : id) {
        // This also refuses NUL, which ends the id in the message. The cast keeps bytes from 0x80
        // up from comparing as negative where char is signed.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::string encode_open_request(const OpenRequest& request) {
    // An id that fails the check is left out and the paths still go, under the other header.
    const bool with_id = is_startup_id(request.startup_id);
    std::string message(with_id ? header_with_id : header_without_id);
    if (with_id) {
        message += request.startup_id;
        message += '\0';
    }
    for (const std::string& path : request.paths) {
        message += path;
        message += '\0';
    }
    message += '\0';
    return message;
}

bool is_whole_open_request(std::string_view received) {
    const bool without_id = matches_header_so_far(received, header_without_id);
    const bool with_id = matches_header_so_far(received, header_with_id);
    if (!without_id && !with_id) return true;  // not a request: done reading
    // Both headers have the same length, so one size serves for either.
    return received.size() > header_without_id.size() && received.ends_with(end_of_paths);
}

std::optional<OpenRequest> decode_open_request(std::string_view message) {
    if (message.size() > largest_open_request || !message.ends_with(end_of_paths)) return std::nullopt;
    OpenRequest request;
    if (message.starts_with(header_with_id)) {
        message.remove_prefix(header_with_id.size());
        const std::size_t end = message.find('\0');
        // The message ends in two NULs and the header holds none, so a NUL is found here.
        request.startup_id = message.substr(0, end);
        if (!is_startup_id(request.startup_id)) return std::nullopt;
        message.remove_prefix(end + 1);
    } else if (message.starts_with(header_without_id)) {
        message.remove_prefix(header_without_id.size());
    } else {
        return std::nullopt;
    }
    // Without the end mark, what is left is empty or ends with a path's own NUL, so each find
    // below succeeds: "/a\0/b\0" gives "/a", then "/b".
    message.remove_suffix(1);
    while (!message.empty()) {
        const std::size_t end = message.find('\0');
        const std::string_view path = message.substr(0, end);
        // Relative paths would be read against this window's folder, not
        // against the folder of the start that sent them.
        if (path.empty() || !path_from_utf8(path).is_absolute()) return std::nullopt;
        request.paths.emplace_back(path);
        message.remove_prefix(end + 1);
    }
    if (request.paths.empty()) return std::nullopt;
    return request;
}

}  // namespace vorlo
