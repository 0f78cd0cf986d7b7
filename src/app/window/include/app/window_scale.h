#pragma once

#include "app/tk_root.h"

#include <string>

namespace vorlo {

// The window's sizes in pixels follow the screen's density in the steps
// that desktops offer: Tk's scaling (the desktop's density where it says
// one, else the X server's) against 96 DPI, rounded down to a
// quarter, never below 1. Fonts follow Tk's scaling by themselves; the
// window's own size, paddings and bar lengths follow this.
class WindowScale {
public:
    explicit WindowScale(double factor = 1.0) : factor_(factor) {}
    // Makes Tk's scaling the density that the desktop publishes, where it
    // publishes one (see desktop_density.h); before any window is built.
    static void follow_desktop(TkRoot& root);
    // Of the screen that `root`'s window is on.
    static WindowScale of_screen(const TkRoot& root);

    double factor() const { return factor_; }
    // `pixels` at 96 DPI, on this screen, as Tk reads a size.
    std::string operator()(int pixels) const;

private:
    double factor_;
};

}  // namespace vorlo
