// Letter case as exFAT and NTFS fold it, from a table made at build time out
// of Unicode's data (cmake/UpcaseTable.cmake), not a list kept by hand.
#include "conversion/letter_case.h"

#include <algorithm>
#include <cstdint>

namespace vorlo {
namespace {

struct UpcasePair {
    std::uint16_t character;
    std::uint16_t upper;
};

#include "upcase_table.inc"

static_assert(std::is_sorted(std::begin(upcase_pairs), std::end(upcase_pairs),
                             [](UpcasePair a, UpcasePair b) { return a.character < b.character; }));

char32_t upper_case_of(char32_t c) {
    const auto found = std::lower_bound(std::begin(upcase_pairs), std::end(upcase_pairs), c,
                                        [](UpcasePair pair, char32_t key) { return pair.character < key; });
    return found != std::end(upcase_pairs) && found->character == c ? found->upper : c;
}

// One form per name the file systems take for one; ASCII capitals are
// written small, which no other character folds to.
char32_t folded(char32_t c) {
    const char32_t upper = upper_case_of(c);
    return upper >= U'A' && upper <= U'Z' ? upper - U'A' + U'a' : upper;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_continuation(std::string_view text, std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// The character of one or two continuation bytes that starts at `at`, and
// its length in bytes; 0 when the bytes there are not such a character in
// its shortest form (a four-byte one lies beyond the table).
std::pair<char32_t, std::size_t> bmp_character_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0 && is_continuation(text, at + 1)) {
        const auto c = static_cast<char32_t>((lead & 0x1F) << 6 | (text[at + 1] & 0x3F));
        return {c, c >= 0x80 ? 2 : 0};
    }
    if ((lead & 0xF0) == 0xE0 && is_continuation(text, at + 1) && is_continuation(text, at + 2)) {
        const auto c =
            static_cast<char32_t>((lead & 0x0F) << 12 | (text[at + 1] & 0x3F) << 6 | (text[at + 2] & 0x3F));
        return {c, c >= 0x800 ? 3 : 0};
    }
    return {0, 0};
}

}  // namespace

std::string folded_name(std::string_view utf8_name) {
    std::string out;
    out.reserve(utf8_name.size());
    for (std::size_t i = 0; i < utf8_name.size();) {
        const auto [c, length] = bmp_character_at(utf8_name, i);
        if (length == 0) {
            out += utf8_name[i++];  // a byte string, not a character of the table
        } else {
            append_utf8(out, folded(c));
            i += length;
        }
    }
    return out;
}

}  // namespace vorlo
