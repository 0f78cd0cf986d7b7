// What a desktop publishes about its density for X11 programs, as the
// window reads it: XSETTINGS' bytes in either byte order, and resources'
// text, both written by other programs.

#include "app/desktop_density.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo {
namespace {

// Settings in the given byte order: each entry's type, name and value
// (an integer's number, a string's text; a colour takes none).
struct Setting {
    // The type number decides which of the later fields is written: 0 takes number, 1 takes text.
    // A text entry in the tables therefore passes 0 for number just to reach text.
    int type;
    std::string name;
    std::int64_t number = 0;
    std::string text = {};
};

// Builds a whole XSETTINGS property: byte order mark, serial, count, then the entries. Since the
// tests cut and alter the result by byte position, a change of layout here also moves what those
// cases hit.
std::string settings_bytes(bool big_endian, const std::vector<Setting>& settings) {
    std::string bytes;
    const auto card = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            // For 7 in four bytes the shifts run 24, 16, 8, 0 with the most significant byte
            // first, giving 0 0 0 7, and 0, 8, 16, 24 otherwise, giving 7 0 0 0.
            const int shift = 8 * (big_endian ? size - 1 - i : i);
            bytes += static_cast<char>((value >> shift) & 0xff);
        }
    };
    const auto padded = [&](const std::string& text) {
        bytes += text;
        // Fills up to a multiple of four: the 13 bytes of "Net/ThemeName" get 3 zeros. The outer %
        // 4 keeps a length of 8 from gaining 4 needless ones.
        bytes.append((4 - text.size() % 4) % 4, '\0');
    };
    bytes += static_cast<char>(big_endian ? 1 : 0);
    bytes.append(3, '\0');
    card(7, 4);
    card(static_cast<std::uint32_t>(settings.size()), 4);
    for (const Setting& setting : settings) {
        bytes += static_cast<char>(setting.type);
        bytes += '\0';
        // The length counts the name without its padding, so a reader has to work out the padding
        // itself to find the next field.
        card(static_cast<std::uint32_t>(setting.name.size()), 2);
        padded(setting.name);
        card(3, 4);
        // An entry of an unknown type, such as 7, ends before this point with no value at all. The
        // cast turns -1 into 0xffffffff, so a reader must take the number as signed to see -1
        // again.
        if (setting.type == 0) card(static_cast<std::uint32_t>(setting.number), 4);
        if (setting.type == 1) {
            card(static_cast<std::uint32_t>(setting.text.size()), 4);
            padded(setting.text);
        }
        // A colour is four 16-bit channels, eight bytes. Writing them as two 32-bit values is fine
        // in both byte orders because each half is all zeros or all ones.
        if (setting.type == 2) {
            card(0, 4);
            card(0xffffffff, 4);
        }
    }
    return bytes;
}

TEST(DesktopDensity, XftDpiIsReadFromXsettingsInEitherByteOrderPastOtherSettings) {
    const std::vector<Setting> gnome_at_scale_2 = {{1, "Net/ThemeName", 0, "Adwaita"},
                                                   {2, "Gtk/Colour"},
                                                   {0, "Gdk/WindowScalingFactor", 2},
                                                   {0, "Xft/DPI", 192 * 1024}};
    std::string unknown_byte_order = settings_bytes(false, gnome_at_scale_2);
    // The first byte holds the byte order, 0 or 1; with any other value no later number can be
    // read, though the rest of the bytes are intact.
    unknown_byte_order[0] = '\x05';
    // Xft/DPI is in 1024ths of a dot per inch, so 120 * 1024 means 120. The cut at 70 falls inside
    // the colour's value, which starts at byte 68, before Xft/DPI is reached; the cut at 30 leaves
    // 2 of the string's 40 bytes.
    const struct {
        const char* what;
        std::string bytes;
        std::optional<double> dpi;
    } cases[] = {
        {"least significant byte first", settings_bytes(false, gnome_at_scale_2), 192},
        {"most significant byte first", settings_bytes(true, gnome_at_scale_2), 192},
        {"a quarter step in 1024ths", settings_bytes(false, {{0, "Xft/DPI", 120 * 1024}}), 120},
        {"text scaled by 1.1", settings_bytes(false, {{0, "Xft/DPI", 108134}}), 108134 / 1024.0},
        {"none published", settings_bytes(false, {{1, "Net/ThemeName", 0, "Adwaita"}}), std::nullopt},
        {"-1, the daemon's default", settings_bytes(false, {{0, "Xft/DPI", -1}}), std::nullopt},
        {"no screen is that dense", settings_bytes(false, {{0, "Xft/DPI", 100000 * 1024}}), std::nullopt},
        {"Xft/DPI as text", settings_bytes(false, {{1, "Xft/DPI", 0, "192"}}), std::nullopt},
        {"cut short", settings_bytes(false, gnome_at_scale_2).substr(0, 70), std::nullopt},
        {"a string longer than the bytes",
         settings_bytes(false, {{1, "a", 0, std::string(40, 'x')}}).substr(0, 30), std::nullopt},
        {"an unknown byte order", unknown_byte_order, std::nullopt},
        {"an unknown type", settings_bytes(false, {{7, "Xft/DPI", 192 * 1024}}), std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exact comparison of doubles works here because dividing by 1024, a power of two, loses
        // nothing.
        EXPECT_EQ(xsettings_dots_per_inch(c.bytes), c.dpi);
    }
}

// Blanks around the number are accepted but other trailing text is not, so "192dpi" gives nothing.
// "1e9" is a valid number and is refused for its size.
TEST(DesktopDensity, XftDpiResourceIsANumberOfDotsPerInch) {
    const struct {
        const char* text;
        std::optional<double> dpi;
    } cases[] = {
        {"192", 192},          {"\t144.5 ", 144.5},      {"96", 96},
        {"", std::nullopt},    {"192dpi", std::nullopt}, {"0", std::nullopt},
        {"-96", std::nullopt}, {"huge", std::nullopt},   {"1e9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dots_per_inch_of_text(c.text), c.dpi);
    }
}

}  // namespace
}  // namespace vorlo
