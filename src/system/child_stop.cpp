/*
 * Passes a stop from another thread on to the attached child; one mutex covers child and flag, so
 * a request made before attach is delivered by it.
 */
#include "child_stop.h"

#include "system/child_process.h"

namespace vorlo {

void ChildStop::request() {
    std::lock_guard lock(mutex_);
    requested_ = true;
    if (child_ != 0) stop_child(child_, false);
}

void ChildStop::force() {
    std::lock_guard lock(mutex_);
    if (child_ != 0) stop_child(child_, true);
}

bool ChildStop::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

void ChildStop::attach(std::intptr_t child) {
    std::lock_guard lock(mutex_);
    child_ = child;
    if (requested_) stop_child(child_, false);
}

void ChildStop::detach() {
    std::lock_guard lock(mutex_);
    // From here on a late stop finds no child, so the caller may close its handle.
    child_ = 0;
}

}  // namespace vorlo
