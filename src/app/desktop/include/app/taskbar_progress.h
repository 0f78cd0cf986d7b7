#pragma once

#include "app/tk_root.h"

#include <cstddef>
#include <memory>

namespace vorlo {

// How far all that converts has come, shown outside the window: on the
// program's launcher or task manager entry on Linux desktops (the launcher
// entry signal, which Plasma's task manager and the common docks show), on
// its taskbar button on Windows. One implementation file per platform. UI
// thread only.
class TaskbarProgress {
public:
    explicit TaskbarProgress(const TkRoot& root);
    ~TaskbarProgress();

    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // `done` from 0 to 1 over every file of every running batch; `files_left`
    // counts those not done yet, the one converting included.
    void show(double done, std::size_t files_left);
    // A file failed: shown for a moment where the taskbar can show it.
    void file_failed();
    // Nothing converts any more.
    void hide();

private:
    class Shower;
    std::unique_ptr<Shower> shower_;
};

}  // namespace vorlo
