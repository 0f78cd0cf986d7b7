#pragma once

#include "app/batch_row.h"
#include "app/batches_view.h"
#include "app/tk_root.h"
#include "batch/batch_observer.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vorlo {

// The batches' observer on the window side: every report is posted to the
// UI thread, where it reaches the view only while the view still exists.
// Progress is coalesced: a batch's newest state waits in one slot, and at
// most one posted redraw per batch is on its way at a time, which takes
// whatever is newest when the row draws it. So a fast converter cannot
// flood the event queue, and the last state always shows.
class BatchReport : public BatchObserver {
public:
    BatchReport(TkRoot& root, std::weak_ptr<BatchesView> view) : root_(root), view_(std::move(view)) {}

    void batch_started(BatchId batch, std::size_t file_count) override;
    void file_waiting(BatchId batch, const FileInBatch& file) override;
    void file_waiting_for_settlement(BatchId batch, const FileInBatch& file) override;
    void file_started(BatchId batch, const FileInBatch& file) override;
    void file_progress(BatchId batch, const ConversionProgress& progress) override;
    void file_finished(BatchId batch, const FileInBatch& file, const std::vector<std::string>& pieces) override;
    void file_failed(BatchId batch, const FileInBatch& file, const std::string& reason) override;
    void file_cancelled(BatchId batch, const FileInBatch& file) override;
    void batch_ended(BatchId batch) override;
    void ended_run_settled(const std::string& line) override;
    void interrupted_found(const InterruptedSummary& summary) override;
    void worker_ending() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Slot {
        std::mutex mutex;
        BatchRowState newest;
        bool queued = false;
        Clock::time_point file_started;
    };

    std::shared_ptr<Slot> slot_of(BatchId batch);
    void publish(BatchId batch, const std::function<void(Slot&)>& change);
    void post(std::function<void(BatchesView&)> work);

    TkRoot& root_;
    std::weak_ptr<BatchesView> view_;
    std::mutex slots_mutex_;
    std::map<BatchId, std::shared_ptr<Slot>> slots_;
};

}  // namespace vorlo
