#pragma once

// What a desktop publishes for X11 programs about its density, published
// by a test on the X server it runs on: as GNOME's settings daemon does
// (the XSETTINGS manager's Xft/DPI) and as KDE Plasma does through xrdb
// (Xft.dpi in the root window's resource database).

#include <optional>
#include <string>

struct _XDisplay;  // Xlib's Display, whose header's macros would clash with the tests'

namespace vorlo::test {

class PublishedDensity {
public:
    // Either may be absent; the X server is the one DISPLAY names.
    PublishedDensity(std::optional<int> xsettings_dpi, std::optional<int> resource_dpi);
    // The root window's resources come back as they were, and the
    // settings manager goes with the connection.
    ~PublishedDensity();

    PublishedDensity(const PublishedDensity&) = delete;
    PublishedDensity& operator=(const PublishedDensity&) = delete;

private:
    _XDisplay* display_;
    std::optional<std::string> resources_before_;
    bool resources_changed_ = false;
};

}  // namespace vorlo::test
