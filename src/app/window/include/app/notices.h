#pragma once

#include "app/tk_root.h"
#include "batch/batch_observer.h"

#include <deque>
#include <string>

namespace vorlo {

// Modal message boxes, one at a time. Tk keeps a single message box per
// parent and destroys an open one when the next is shown, so a notice that
// arrives while a box is open waits for it to be closed instead.
class Notices {
public:
    explicit Notices(const TkRoot& root) : root_(root) {}

    // UI thread. `icon` is "info" or "error"; `batch` is the batch it tells
    // of, if any.
    void show(const std::string& icon, const std::string& title, const std::string& message, BatchId batch = 0);

    // How many notices of `batch` wait for the open box to be closed.
    std::size_t waiting_from(BatchId batch) const;

private:
    struct Notice {
        std::string icon, title, message;
        BatchId batch;
    };

    const TkRoot& root_;
    std::deque<Notice> waiting_;
    bool box_open_ = false;
};

}  // namespace vorlo
