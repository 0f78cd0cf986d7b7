#pragma once

#include "conversion/conversion_job.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlo {

using BatchId = std::uint64_t;  // 1, 2, … in the order the batches started

// A file's place in its batch.
struct FileInBatch {
    std::string shown_name;
    std::size_t place = 0;  // from 1
    std::size_t count = 0;  // files in the batch
};

// What the last start left interrupted, as a person is told of it.
struct InterruptedSummary {
    std::string first_name;  // of the file it goes on with
    std::size_t files = 0;
    std::chrono::microseconds done{0};                // of the files, in pieces kept to go on from
    std::optional<std::chrono::microseconds> total;   // how long they all play, where that could be read
    std::vector<std::string> changed;                 // files changed since, which start over
};

// Hears of every change of the batches' state. A batch's calls come in this
// order: batch_started once its paths are read, then for each file
// file_waiting (when no converter is free), file_waiting_for_settlement,
// file_started and file_progress, and file_finished, file_failed or
// file_cancelled; then batch_ended. All
// come from the batch's worker thread, whose last call is worker_ending.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;

    virtual void batch_started(BatchId batch, std::size_t file_count) = 0;
    virtual void file_waiting(BatchId batch, const FileInBatch& file) = 0;
    // For an earlier run of its source or its pieces to be settled (one
    // that a crash left, or that its guard settles now).
    virtual void file_waiting_for_settlement(BatchId batch, const FileInBatch& file) = 0;
    virtual void file_started(BatchId batch, const FileInBatch& file) = 0;
    virtual void file_progress(BatchId batch, const ConversionProgress& progress) = 0;
    // `pieces`: the paths of the pieces it wrote, in order.
    virtual void file_finished(BatchId batch, const FileInBatch& file, const std::vector<std::string>& pieces) = 0;
    // `reason` is one line that names the file.
    virtual void file_failed(BatchId batch, const FileInBatch& file, const std::string& reason) = 0;
    // The batch was cancelled while this file converted or waited; the
    // rest of the batch is skipped.
    virtual void file_cancelled(BatchId batch, const FileInBatch& file) = 0;
    virtual void batch_ended(BatchId batch) = 0;
    // What a person must know of settling a run that ended before its
    // guard could settle it (after a crash): one line that names the file.
    // From a batch's worker, or from the thread that settles such runs at
    // the start, whose last call is worker_ending too.
    virtual void ended_run_settled(const std::string& line) = 0;
    // Once at the start, from the thread that settles the runs a crash
    // left: what an earlier start left interrupted, which waits for the
    // user to go on with it or give it up (Batches::resume_interrupted,
    // discard_interrupted). Nothing when there is none.
    virtual void interrupted_found(const InterruptedSummary& summary) = 0;
    // Lets the observer release what it keeps for the calling thread.
    virtual void worker_ending() = 0;
};

}  // namespace vorlo
