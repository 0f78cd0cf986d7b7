#pragma once

#include "app/tk_root.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vorlo {

// How a drop ended, for the word sent when it is done.
struct DropDone {
    std::size_t files = 0;
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::string only_name;      // the file's shown name, for a drop of one
    std::string first_failure;  // one line that names the file
    std::vector<std::string> pieces;  // of every file converted, in order
};

// "talk.mkv: 4 pieces written", "talk.mkv could not be converted", "Both
// files converted", "All 5 files converted", "3 of 5 files converted, 2
// failed".
std::string done_summary(const DropDone& done);

// Tells of a drop that is done when the window is not the active one, so
// that whoever walked away learns of it: on Linux a desktop notification
// with an action that shows the pieces in the file manager, and the
// window's urgency hint; on Windows the taskbar button flashes until the
// window is activated. One implementation file per platform. UI thread only.
class DoneNotice {
public:
    explicit DoneNotice(const TkRoot& root);
    ~DoneNotice();

    DoneNotice(const DoneNotice&) = delete;
    DoneNotice& operator=(const DoneNotice&) = delete;

    void drop_done(const DropDone& done);

    // The label of the notification's action.
    static constexpr const char* show_in_folder = "Show in folder";

private:
    class Teller;
    std::unique_ptr<Teller> teller_;
};

}  // namespace vorlo
