/*
 * Gathers files from several calls into one list and hands it to a callback once calls pause, or
 * sooner on request.
 */
#include "app/handed_over_files.h"

#include <utility>

namespace vorlo {

HandedOverFiles::HandedOverFiles(std::chrono::milliseconds moment, TakeFiles take)
    : moment_(moment), take_(std::move(take)) {}

HandedOverFiles::~HandedOverFiles() {
    if (timer_) Tcl_DeleteTimerHandler(timer_);
}

// Each start's files wait a moment more for the next start's.
void HandedOverFiles::add(const std::vector<std::string>& files) {
    gathered_.insert(gathered_.end(), files.begin(), files.end());
    if (timer_) Tcl_DeleteTimerHandler(timer_);
    timer_ = Tcl_CreateTimerHandler(static_cast<int>(moment_.count()), moment_passed, this);
}

void HandedOverFiles::take_now() {
    if (!timer_) return;
    Tcl_DeleteTimerHandler(timer_);
    timer_ = nullptr;
    // The list is emptied before the callback runs, so files added during it start a new one.
    take_(std::exchange(gathered_, {}));
}

void HandedOverFiles::moment_passed(ClientData self) {
    auto& handed_over = *static_cast<HandedOverFiles*>(self);
    // Left set after firing, the token would let take_now hand over an empty list.
    handed_over.timer_ = nullptr;
    handed_over.take_(std::exchange(handed_over.gathered_, {}));
}

}  // namespace vorlo
