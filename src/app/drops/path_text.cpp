/*
 * Walks text byte by byte or character by character to repair what is not plain UTF-8.
 * with_bytes_not_utf8 leaves the form of stray bytes to its callback, while path_from_tcl joins
 * surrogate pairs and copies everything else unchanged.
 */
#include "app/path_text.h"

#include "conversion/display_text.h"

namespace vorlo {
namespace {

void append_four_bytes(std::string& out, char32_t c) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// The surrogate that `text` starts with, written in three bytes; 0 if none.
char32_t surrogate_at(std::string_view text) {
    if (text.size() < 3) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Surrogates in three bytes run from ED A0 80 to ED BF BF; a second byte below A0 belongs to
    // an ordinary character.
    if (byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xBF || (byte(2) & 0xC0) != 0x80) return 0;
    return 0xD000 | static_cast<char32_t>((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
}

bool is_high(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string with_bytes_not_utf8(std::string_view text, void (*write_byte)(std::string& out, unsigned char byte)) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8_character_length(text);
        if (length > 0) {
            out += text.substr(0, length);
            text.remove_prefix(length);
        } else {
            // Only one byte is consumed, so a valid character right after a stray byte is still
            // recognised.
            write_byte(out, static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
        }
    }
    return out;
}

std::string path_from_tcl(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const char32_t first = surrogate_at(text);
        // is_high holds only if three bytes were found, so substr(3) stays within the text.
        const char32_t second = is_high(first) ? surrogate_at(text.substr(3)) : 0;
        if (is_high(first) && is_low(second)) {
            // ED A0 BD ED B8 80 gives D83D and DE00, hence 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            append_four_bytes(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
            text.remove_prefix(6);
        } else {
            // A surrogate without its partner is also copied as it came, byte by byte.
            out += text.front();
            text.remove_prefix(1);
        }
    }
    return out;
}

}  // namespace vorlo
