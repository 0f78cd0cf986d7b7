/*
 * Prepares UTF-8 text for display within a byte limit. Text over the limit is first cut between
 * characters, and each part kept then goes through the control filter, which advances by the
 * length utf8_character_length reports. The limit counts input bytes before filtering, so the
 * ellipsis and replacement characters can make the result longer than the limit.
 */
#include "conversion/display_text.h"

#include <algorithm>

namespace vorlo {
namespace {

bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The longest start of `text` of at most `bytes` bytes that ends between characters.
std::string_view head(std::string_view text, std::size_t bytes) {
    if (bytes >= text.size()) return text;
    while (bytes > 0 && !starts_character(text[bytes])) --bytes;
    return text.substr(0, bytes);
}

std::string_view tail(std::string_view text, std::size_t bytes) {
    if (bytes >= text.size()) return text;
    std::size_t from = text.size() - bytes;
    while (from < text.size() && !starts_character(text[from])) ++from;
    return text.substr(from);
}

std::string without_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8_character_length(text);
        if (length == 0) {
            out += "\uFFFD";
        } else if (length == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F)) {
            out += ' ';
        } else {
            out += text.substr(0, length);
        }
        // A malformed byte has length 0 but is still stepped over, alone, so the loop ends and
        // decoding resumes at the very next byte.
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return out;
}

}  // namespace

std::size_t utf8_character_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // The second byte's range rules out overlong forms, surrogates and
    // anything beyond U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first so that byte(1) is never read past the end; a character cut short
    // by the end of the text counts as malformed.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

std::string one_line(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return without_controls(text);
    return without_controls(head(text, limit)) + "…";
}

std::string shortened_name(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) return without_controls(name);
    // With a limit of 40, up to 30 bytes come from the start and up to 10 from the end.
    const std::size_t kept_end = limit / 4;
    return without_controls(head(name, limit - kept_end)) + "…" + without_controls(tail(name, kept_end));
}

}  // namespace vorlo
