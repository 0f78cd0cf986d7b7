/*
 * Carries the events of running batches to the BatchesView on the UI thread. Passing states, such
 * as waiting and progress, go through one slot per batch, where a newer state replaces one not yet
 * drawn; starts, outcomes and notices are posted one by one. A batch's slot exists from
 * batch_started to batch_ended, so calls that publish a state must come between the two.
 */
#include "app/batch_report.h"

#include "app/progress_text.h"

#include <tcl.h>

namespace vorlo {

void BatchReport::batch_started(BatchId batch, std::size_t file_count) {
    {
        std::lock_guard lock(slots_mutex_);
        slots_.emplace(batch, std::make_shared<Slot>());
    }
    post([batch, file_count](BatchesView& view) { view.batch_started(batch, file_count); });
}

void BatchReport::file_waiting(BatchId batch, const FileInBatch& file) {
    publish(batch, [&](Slot& slot) {
        slot.newest = {file.shown_name, file.place, file.count, "waiting", {0.0, "", ""}, Clock::now()};
    });
}

void BatchReport::file_waiting_for_settlement(BatchId batch, const FileInBatch& file) {
    publish(batch, [&](Slot& slot) {
        slot.newest = {file.shown_name, file.place, file.count, "settling an earlier run", {0.0, "", ""}, Clock::now()};
    });
}

void BatchReport::file_started(BatchId batch, const FileInBatch& file) {
    publish(batch, [&](Slot& slot) {
        // Kept in the slot because file_progress measures the elapsed time from here.
        slot.file_started = Clock::now();
        slot.newest = {file.shown_name,          file.place,       file.count, "",
                       describe_progress({}, 0), slot.file_started};
    });
}

void BatchReport::file_progress(BatchId batch, const ConversionProgress& progress) {
    publish(batch, [&](Slot& slot) {
        // Name, place and count stay as file_started left them, so progress must follow the start
        // of its own file.
        slot.newest.last_heard = Clock::now();
        const double elapsed = std::chrono::duration<double>(slot.newest.last_heard - slot.file_started).count();
        slot.newest.progress = describe_progress(progress, elapsed);
        slot.newest.pieces_ready = progress.pieces_ready;
    });
}

void BatchReport::file_finished(BatchId batch, const FileInBatch& file, const std::vector<std::string>& pieces) {
    // The outcome holds copies, since the work runs later, when the caller's file and pieces may
    // be gone.
    post([batch, outcome = FileOutcome{FileOutcome::Kind::finished, file.shown_name, {}, pieces}](
             BatchesView& view) { view.file_ended(batch, outcome); });
}

void BatchReport::file_failed(BatchId batch, const FileInBatch& file, const std::string& reason) {
    post([batch, outcome = FileOutcome{FileOutcome::Kind::failed, file.shown_name, reason, {}}](
             BatchesView& view) { view.file_ended(batch, outcome); });
}

void BatchReport::file_cancelled(BatchId batch, const FileInBatch& file) {
    post([batch, outcome = FileOutcome{FileOutcome::Kind::cancelled, file.shown_name, {}, {}}](BatchesView& view) {
        view.file_ended(batch, outcome);
    });
}

void BatchReport::batch_ended(BatchId batch) {
    {
        std::lock_guard lock(slots_mutex_);
        // Gives up the map's share only; a drawing still queued holds its own and can read the
        // slot.
        slots_.erase(batch);
    }
    post([batch](BatchesView& view) { view.batch_ended(batch); });
}

void BatchReport::ended_run_settled(const std::string& line) {
    post([line](BatchesView& view) { view.notice("warning", "An earlier conversion", line); });
}

void BatchReport::interrupted_found(const InterruptedSummary& summary) {
    post([summary](BatchesView& view) { view.show_interrupted(summary); });
}

// The worker allocated through Tcl when it posted; its per-thread cache
// would otherwise stay behind with every ended batch.
void BatchReport::worker_ending() { Tcl_FinalizeThread(); }

// Throws std::out_of_range for a batch that has not started or has ended. The shared pointer keeps
// the slot alive after the map's lock is released.
std::shared_ptr<BatchReport::Slot> BatchReport::slot_of(BatchId batch) {
    std::lock_guard lock(slots_mutex_);
    return slots_.at(batch);
}

// Changes the slot and posts a drawing only if none is outstanding: three progress reports before
// the UI thread draws cause one post, which shows the third.
void BatchReport::publish(BatchId batch, const std::function<void(Slot&)>& change) {
    const std::shared_ptr<Slot> slot = slot_of(batch);
    std::lock_guard lock(slot->mutex);
    change(*slot);
    if (slot->queued) return;
    slot->queued = true;
    post([batch, slot](BatchesView& view) {
        view.draw(batch, [slot] {
            std::lock_guard ui_lock(slot->mutex);
            // Clearing the flag and taking the state under one lock means that a later change
            // posts a new drawing instead of going unseen.
            slot->queued = false;
            return slot->newest;
        });
    });
}

// The work holds the view weakly, so it does nothing once the view is gone.
void BatchReport::post(std::function<void(BatchesView&)> work) {
    root_.post([view = view_, work = std::move(work)] {
        if (const auto alive = view.lock()) work(*alive);
    });
}

}  // namespace vorlo
