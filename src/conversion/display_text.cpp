#include "conversion/display_text.h"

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
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

}  // namespace

std::string one_line(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return without_controls(text);
    return without_controls(head(text, limit)) + "…";
}

std::string shortened_name(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) return without_controls(name);
    const std::size_t kept_end = limit / 4;
    return without_controls(head(name, limit - kept_end)) + "…" + without_controls(tail(name, kept_end));
}

}  // namespace vorlo
