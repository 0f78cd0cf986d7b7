// What the desktop publishes for X11 programs about its density, read from
// the X server: the XSETTINGS manager's settings (GNOME's settings daemon,
// also for XWayland) and the resource database on the root window (xrdb,
// as KDE Plasma sets Xft.dpi).

#include "app/desktop_density.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <tk.h>

#include <string>

namespace vorlo {
namespace {

// A window of another program may go at any moment; an error about it is
// no error of the program's, and Xlib's default handler would end it.
int ignore_error(ClientData /*data*/, XErrorEvent* /*error*/) { return 0; }

// The whole of a property of 8-bit items, or none.
std::optional<std::string> property_bytes(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const long most_longs = 1 << 20;
    std::optional<std::string> bytes;
    if (XGetWindowProperty(display, window, property, 0, most_longs, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 8) {
        bytes.emplace(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return bytes;
}

std::optional<double> xsettings_dpi(Display* display, int screen) {
    const std::string selection = "_XSETTINGS_S" + std::to_string(screen);
    const Window manager = XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False));
    if (manager == None) return std::nullopt;
    const auto settings = property_bytes(display, manager, XInternAtom(display, "_XSETTINGS_SETTINGS", False));
    return settings ? xsettings_dots_per_inch(*settings) : std::nullopt;
}

// Xft.dpi as Xft itself looks it up, so that "Xft*dpi" counts too.
std::optional<double> resource_dpi(Display* display) {
    const auto resources = property_bytes(display, RootWindow(display, 0), XA_RESOURCE_MANAGER);
    if (!resources) return std::nullopt;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources->c_str());
    if (!database) return std::nullopt;
    char* type = nullptr;
    XrmValue value{};
    std::optional<double> dpi;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        dpi = dots_per_inch_of_text(value.addr);
    }
    XrmDestroyDatabase(database);
    return dpi;
}

}  // namespace

std::optional<double> desktop_dots_per_inch(const TkRoot& root) {
    const Tk_Window main = Tk_MainWindow(root.interp());
    if (!main) return std::nullopt;
    Display* display = Tk_Display(main);
    const Tk_ErrorHandler handler = Tk_CreateErrorHandler(display, -1, -1, -1, ignore_error, nullptr);
    std::optional<double> dpi = resource_dpi(display);
    if (!dpi) dpi = xsettings_dpi(display, Tk_ScreenNumber(main));
    XSync(display, False);  // errors of these requests reach the handler before it goes
    Tk_DeleteErrorHandler(handler);
    return dpi;
}

}  // namespace vorlo
