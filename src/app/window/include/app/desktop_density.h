#pragma once

#include "app/tk_root.h"

#include <optional>
#include <string_view>

namespace vorlo {

// The density, in dots per inch, that the desktop publishes for X11
// programs: under XWayland the X server says 96 DPI whatever the desktop's
// scale, and the desktop says what it is in the resource database's Xft.dpi
// (GNOME's settings daemon and KDE Plasma both set it) or in XSETTINGS'
// Xft/DPI (GNOME's settings daemon, xsettingsd). Xft.dpi comes first: Xft
// draws every font at that density whatever Tk's scaling says, so the
// window's sizes must follow the same. None where the desktop publishes
// nothing, and on Windows, where Tk reads each monitor's own scaling.
// One implementation file per platform.
std::optional<double> desktop_dots_per_inch(const TkRoot& root);

// Xft/DPI of an XSETTINGS property's bytes (in 1024ths of a dot per inch).
// The bytes come from another program: anything short, malformed or beyond
// what a screen could be is none.
std::optional<double> xsettings_dots_per_inch(std::string_view settings);

// A resource's text, such as Xft.dpi's "192" or "144.5"; none unless it is
// a number of dots per inch that a screen could have.
std::optional<double> dots_per_inch_of_text(std::string_view text);

}  // namespace vorlo
