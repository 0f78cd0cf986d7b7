/*
 * Publishes a screen density on the X display in either or both of the places where desktops put
 * it: the Xft.dpi resource on the root window and an XSETTINGS manager's property. The constructor
 * writes them and returns once the server has them; the destructor puts the resources back. The
 * settings live on a window of this object's own connection, so that connection must stay open for
 * as long as they are to be seen.
 */
#include "support/published_density.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <stdexcept>

namespace vorlo::test {
namespace {

// Writes the lowest `size` bytes of `value`: 98304 (0x18000) in 4 bytes becomes 00 80 01 00.
void append_card(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);  // LSB first
}

void append_padded(std::string& bytes, const std::string& text) {
    bytes += text;
    // Pads to a multiple of 4: 13 characters get 3 zero bytes. The outer remainder makes it 0, not
    // 4, when the length already fits. The length fields written beside the text count it without
    // padding.
    bytes.append((4 - text.size() % 4) % 4, '\0');
}

// Settings as gsd-xsettings writes them, least significant byte first: a
// string and a colour before Xft/DPI, so that a reader must step over both.
std::string xsettings_bytes(int dpi) {
    std::string bytes;
    append_card(bytes, 0, 4);  // byte order, 3 unused
    append_card(bytes, 1, 4);  // serial
    // Must equal the number of settings appended below, since a reader uses it to know when to
    // stop.
    append_card(bytes, 3, 4);  // count
    const std::string theme = "Net/ThemeName", value = "Adwaita", colour = "Gtk/ColorScheme", dpi_name = "Xft/DPI";
    // The type is a single byte followed by an unused one; writing it as 2 bytes, low byte first,
    // covers both.
    append_card(bytes, 1, 2);  // a string
    append_card(bytes, static_cast<std::uint32_t>(theme.size()), 2);
    append_padded(bytes, theme);
    // The serial of this setting's last change, which stands between name and value in each of the
    // three.
    append_card(bytes, 0, 4);
    append_card(bytes, static_cast<std::uint32_t>(value.size()), 4);
    append_padded(bytes, value);
    append_card(bytes, 2, 2);  // a colour
    append_card(bytes, static_cast<std::uint32_t>(colour.size()), 2);
    append_padded(bytes, colour);
    append_card(bytes, 0, 4);
    // A colour's value is four 16-bit channels, written here two at a time, 8 bytes in all.
    append_card(bytes, 0, 4);
    append_card(bytes, 0xffff, 4);
    append_card(bytes, 0, 2);  // an integer
    append_card(bytes, static_cast<std::uint32_t>(dpi_name.size()), 2);
    append_padded(bytes, dpi_name);
    append_card(bytes, 0, 4);
    // XSETTINGS carries the density in 1024ths: 96 is written as 98304.
    append_card(bytes, static_cast<std::uint32_t>(dpi * 1024), 4);
    return bytes;
}

// Returns nothing when the property is missing or not made of bytes, which the destructor must
// tell from an empty text. The length limit counts 4-byte units, so up to 4 MiB are read.
std::optional<std::string> root_resources(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> text;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 8) {
        text.emplace(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return text;
}

void set_root_resources(Display* display, const std::string& text) {
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace

PublishedDensity::PublishedDensity(std::optional<int> xsettings_dpi, std::optional<int> resource_dpi)
    : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("cannot open the display");
    if (resource_dpi) {
        // The old text must be read before it is replaced. The separate flag is needed because
        // `resources_before_` is also empty when there was no property to begin with.
        resources_before_ = root_resources(display_);
        resources_changed_ = true;
        set_root_resources(display_,
                           resources_before_.value_or("") + "Xft.dpi:\t" + std::to_string(*resource_dpi) + "\n");
    }
    if (xsettings_dpi) {
        // The window is never mapped; it exists to hold the property and to own the selection.
        const Window manager = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        const Atom settings = XInternAtom(display_, "_XSETTINGS_SETTINGS", False);
        const std::string bytes = xsettings_bytes(*xsettings_dpi);
        XChangeProperty(display_, manager, settings, settings, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(display_));
        // Owning this selection, "_XSETTINGS_S0" on screen 0, is how readers find the manager. It
        // is taken after the property is written, so whoever finds the window finds the settings
        // on it.
        XSetSelectionOwner(display_, XInternAtom(display_, selection.c_str(), False), manager, CurrentTime);
    }
    // Xlib queues requests; this sends them and waits until the server has handled them, so a
    // program started next sees the values.
    XSync(display_, False);
}

PublishedDensity::~PublishedDensity() {
    if (resources_changed_) {
        if (resources_before_) {
            set_root_resources(display_, *resources_before_);
        } else {
            XDeleteProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER);
        }
    }
    // Closing the connection also sends the requests above and destroys the manager window, which
    // gives up the selection.
    XCloseDisplay(display_);
}

}  // namespace vorlo::test
