#pragma once

#include "app/tk_root.h"

#include <memory>
#include <string>

namespace vorlo {

// Startup notification: a launcher that starts the program shows a busy
// cursor (or a spinning entry) until the program says it has started, by
// the id it was given in DESKTOP_STARTUP_ID. One implementation file per
// platform: messages on the root window on X11; nothing on Windows, whose
// launcher ends its busy cursor by itself.

// This start's id, taken out of the environment so that no child (the
// guard, the converter, a file manager) takes the launch for its own;
// empty without one. Before any other thread starts.
std::string take_startup_id();

// UI thread, before the main window maps.
class StartupNotice {
public:
    // Says that the launch of `id` is complete once the main window has
    // mapped; nothing when `id` is empty.
    StartupNotice(TkRoot& root, std::string id);
    ~StartupNotice();

    StartupNotice(const StartupNotice&) = delete;
    StartupNotice& operator=(const StartupNotice&) = delete;

    // A later start launched as `id` handed its files to this window: the
    // window comes forward as that launch's, and the launch is complete.
    // Nothing when `id` is empty: a start from a terminal takes no focus.
    void bring_forward(const std::string& id) const;

private:
    struct Watch;
    TkRoot& root_;
    std::unique_ptr<Watch> watch_;
};

}  // namespace vorlo
