#include "app/window_scale.h"

#include "app/desktop_density.h"

#include <algorithm>
#include <cmath>

namespace vorlo {

// Tk's scaling is the X server's density, which under XWayland is 96 DPI
// whatever the desktop's scale: where the desktop says otherwise, Tk's
// scaling follows it, and so do the fonts (Xft reads Xft.dpi itself, and
// otherwise the screen's size, which Tk's scaling sets).
void WindowScale::follow_desktop(TkRoot& root) {
    const auto dots_per_inch = desktop_dots_per_inch(root);
    if (!dots_per_inch) return;
    Tcl_Obj* points = Tcl_NewDoubleObj(*dots_per_inch / 72);
    Tcl_IncrRefCount(points);
    const std::string scaling = Tcl_GetString(points);  // as Tcl writes numbers, whatever the locale
    Tcl_DecrRefCount(points);
    root.call({"tk", "scaling", scaling});
}

WindowScale WindowScale::of_screen(const TkRoot& root) {
    double pixels_per_point = 0;
    Tcl_GetDouble(nullptr, root.call({"tk", "scaling"}).c_str(), &pixels_per_point);
    const double dots_per_inch = pixels_per_point * 72;
    // The X server gives the screen's size in whole millimetres, so a
    // screen of 192 DPI may read as 191.7: within that, a step is reached.
    constexpr double whole_millimetres = 0.03;
    return WindowScale(std::max(1.0, std::floor(dots_per_inch / 96 * 4 + whole_millimetres) / 4));
}

std::string WindowScale::operator()(int pixels) const { return std::to_string(std::lround(pixels * factor_)); }

}  // namespace vorlo
