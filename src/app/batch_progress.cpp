/*
 * Shows one batch's progress in a row: start_file and update store the newest state in a
 * mutex-guarded slot, and work posted to the root draws it.
 */
#include "app/batch_progress.h"

namespace vorlo {

BatchProgress::BatchProgress(TkRoot& root, const std::string& row_path, const std::string& status_line)
    : root_(root), row_(std::make_shared<BatchRow>(root, row_path)), slot_(std::make_shared<Slot>()) {
    root_.post([row = row_, status_line] { row->create(status_line); });
}

BatchProgress::~BatchProgress() {
    // The closure shares ownership of the row, which can therefore outlive this object until it is
    // removed.
    root_.post([row = row_] { row->remove(); });
}

void BatchProgress::start_file(const std::string& filename, std::size_t place, std::size_t count) {
    file_started_ = Clock::now();
    publish([&](BatchRowState& state) {
        state = {filename, place, count, describe_progress({}, 0)};
    });
}

void BatchProgress::update(const ConversionProgress& progress) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - file_started_).count();
    const ProgressView view = describe_progress(progress, elapsed);
    publish([&](BatchRowState& state) { state.progress = view; });
}

void BatchProgress::publish(const std::function<void(BatchRowState&)>& change) {
    std::lock_guard lock(slot_->mutex);
    change(slot_->newest);
    // The queued draw will read this newer state, so ten changes before it runs cost one draw.
    if (slot_->queued) return;
    slot_->queued = true;
    root_.post([row = row_, slot = slot_] {
        row->draw([slot] {
            std::lock_guard ui_lock(slot->mutex);
            // Cleared under the same lock as the read, so a later change queues its own draw.
            slot->queued = false;
            return slot->newest;
        });
    });
}

}  // namespace vorlo
