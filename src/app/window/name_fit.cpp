/*
 * Finds the longest start of a name that fits by binary search over its characters, measuring each
 * candidate together with the ellipsis and extension. The search relies on a longer start never
 * measuring narrower. When no character fits, the ellipsis and extension are returned alone, even
 * if they exceed the width.
 */
#include "app/name_fit.h"

#include <vector>

namespace vorlo {
namespace {

constexpr std::size_t longest_extension = 8;

// Where each character of a UTF-8 text starts.
std::vector<std::size_t> character_starts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    return starts;
}

// The limit counts the dot and is in bytes. A leading dot, as in ".profile", starts no extension.
std::string extension_of(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > longest_extension) return "";
    return name.substr(dot);
}

}  // namespace

std::string fit_name(const std::string& name, int width, const TextMeasure& measure) {
    if (measure(name) <= width) return name;
    const std::string tail = "…" + extension_of(name);
    // Only the extension's bytes come off: for "talk.mkv" the stem ends at 4.
    const std::size_t stem_end = name.size() - (tail.size() - std::string("…").size());
    std::vector<std::size_t> starts = character_starts(name.substr(0, stem_end));
    // The most characters of the start that fit beside the tail.
    std::size_t low = 0, high = starts.size();
    while (low < high) {
        // Rounded up, so that `low = mid` always advances; rounded down, low 0 and high 1 would
        // loop forever.
        const std::size_t mid = (low + high + 1) / 2;
        const std::size_t bytes = mid < starts.size() ? starts[mid] : stem_end;
        if (measure(name.substr(0, bytes) + tail) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return name.substr(0, low < starts.size() ? starts[low] : stem_end) + tail;
}

}  // namespace vorlo
