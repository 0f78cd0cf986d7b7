// Reading what the desktop publishes about its density, apart from how it
// is fetched, so that it can be checked on every platform.

#include "app/desktop_density.h"

#include <charconv>
#include <cstdint>

namespace vorlo {
namespace {

// From tiny to eight times a dense screen: anything else is not a density.
std::optional<double> plausible(double dots_per_inch) {
    if (dots_per_inch >= 24 && dots_per_inch <= 1536) return dots_per_inch;
    return std::nullopt;
}

// Reads the settings' numbers in the byte order they name.
class SettingsReader {
public:
    SettingsReader(std::string_view bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

    bool skip(std::size_t count) {
        if (count > bytes_.size()) return false;
        bytes_.remove_prefix(count);
        return true;
    }
    std::optional<std::uint32_t> number(std::size_t size) {
        if (size > bytes_.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[big_endian_ ? i : size - 1 - i]);
            value = (value << 8) | byte;
        }
        bytes_.remove_prefix(size);
        return value;
    }
    std::optional<std::string_view> text(std::size_t size) {
        if (size > bytes_.size()) return std::nullopt;
        const std::string_view taken = bytes_.substr(0, size);
        bytes_.remove_prefix(size);
        return taken;
    }

private:
    std::string_view bytes_;
    bool big_endian_;
};

constexpr std::size_t padded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

}  // namespace

// The property: byte order, 3 unused, serial, count; then each setting:
// type (0 integer, 1 string, 2 colour), 1 unused, name's length, name padded
// to 4, last change's serial, and its value: an INT32, a length and text
// padded to 4, or four CARD16.
std::optional<double> xsettings_dots_per_inch(std::string_view settings) {
    if (settings.empty() || static_cast<unsigned char>(settings[0]) > 1) return std::nullopt;
    SettingsReader read(settings, settings[0] == 1);
    if (!read.skip(8)) return std::nullopt;
    const auto count = read.number(4);
    if (!count) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = read.number(1);
        const auto name_length = read.skip(1) ? read.number(2) : std::nullopt;
        if (!type || !name_length) return std::nullopt;
        const auto name = read.text(*name_length);
        if (!name || !read.skip(padded(*name_length) - *name_length) || !read.skip(4)) return std::nullopt;
        if (*type == 0) {
            const auto value = read.number(4);
            if (!value) return std::nullopt;
            if (*name == "Xft/DPI") return plausible(static_cast<std::int32_t>(*value) / 1024.0);
        } else if (*type == 1) {
            const auto length = read.number(4);
            if (!length || !read.skip(padded(*length))) return std::nullopt;
        } else if (*type == 2) {
            if (!read.skip(8)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<double> dots_per_inch_of_text(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return plausible(value);
}

}  // namespace vorlo
