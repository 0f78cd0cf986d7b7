#pragma once

#include "batch/batch_observer.h"
#include "batch/claims.h"
#include "conversion/source_path.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlo {

class ConverterPool;

// Owns the batches: each drop's files, parsed once, converted one after
// another on a worker thread of the batch's own, with at most a bounded
// number of converters running across all batches. Reports every change to
// one observer. Knows nothing of any toolkit.
class Batches {
public:
    Batches(std::string ffmpeg_path, BatchObserver& observer, std::size_t converters);
    // Files still waiting are skipped; running conversions are waited for.
    ~Batches();

    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    // Starts a batch of the paths in order and returns at once, after
    // batch_started has been reported on the calling thread.
    BatchId start(const std::vector<std::string>& paths);

private:
    struct Batch {
        BatchId id;
        std::vector<SourceFile> files;
    };
    struct Worker {
        std::unique_ptr<Batch> batch;
        std::thread thread;
        std::atomic<bool> done = false;
    };

    // The worker's body: converts the batch's files in order.
    void start_processing(Batch& batch);
    // Converts one file once a converter is free; false when the batches
    // are closing and the file was skipped.
    bool process_video(const Batch& batch, std::size_t index);
    void join_finished_workers();

    const std::string ffmpeg_path_;
    BatchObserver& observer_;
    std::unique_ptr<ConverterPool> pool_;
    Claims claims_;
    std::mutex workers_mutex_;
    std::list<Worker> workers_;
    BatchId last_id_ = 0;
};

// How many conversions run side by side here: each encoder uses several
// cores of its own, but never fewer than two, so one long file cannot hold
// up every other drop.
std::size_t converters_for_this_machine();

}  // namespace vorlo
