#include "app/window_scale.h"

#include <algorithm>
#include <cmath>

namespace vorlo {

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
