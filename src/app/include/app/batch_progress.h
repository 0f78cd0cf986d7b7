#pragma once

#include "app/batch_row.h"
#include "app/tk_root.h"
#include "conversion/conversion_job.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace vorlo {

// The worker's side of its batch's row. Updates are coalesced: the newest
// state waits in one slot, and at most one posted update per batch is on
// its way at a time, which takes whatever is newest when the row draws it.
// So a fast converter cannot flood the event queue, and the last state
// always shows. Worker thread only.
class BatchProgress {
public:
    BatchProgress(TkRoot& root, const std::string& row_path, const std::string& status_line);
    ~BatchProgress();  // takes the row away

    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    void start_file(const std::string& filename, std::size_t place, std::size_t count);
    void update(const ConversionProgress& progress);

private:
    using Clock = std::chrono::steady_clock;

    struct Slot {
        std::mutex mutex;
        BatchRowState newest;
        bool queued = false;
    };

    void publish(const std::function<void(BatchRowState&)>& change);

    TkRoot& root_;
    std::shared_ptr<BatchRow> row_;
    std::shared_ptr<Slot> slot_;
    Clock::time_point file_started_;
};

}  // namespace vorlo
