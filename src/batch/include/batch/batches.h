#pragma once

#include "batch/batch_observer.h"
#include "batch/claims.h"
#include "system/child_process.h"
#include "conversion/conversion_job.h"
#include "conversion/source_path.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlo {

class ConverterPool;
class KeptDrop;
struct InterruptedWork;

// Owns the batches: each drop's files, parsed once, converted one after
// another on a worker thread of the batch's own, with at most a bounded
// number of converters running across all batches. Reports every change to
// one observer. Knows nothing of any toolkit.
class Batches {
public:
    // `records` are shared with the other windows of this user.
    Batches(Converter converter, BatchObserver& observer, std::size_t converters, RunRecords records);
    // Files still waiting are skipped; running conversions are waited for.
    ~Batches();

    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    // Starts a batch of the paths in order and returns at once. The paths
    // are read on the batch's worker (`read_paths` called there once, for a
    // drop whose data only that thread should take apart), which reports
    // batch_started with their number before anything of the batch's files.
    using PathsReader = std::function<std::vector<std::string>()>;
    BatchId start(PathsReader read_paths);
    BatchId start(std::vector<std::string> paths);

    // Stops the batch's running converter (politely, then for good after
    // a grace period) and skips the rest of the batch. Nothing for a
    // batch that has ended.
    void cancel(BatchId batch);

    // Any thread, for a program that is to end at once (a logout, a
    // shutdown): stops every batch and returns once their conversions have
    // ended and kept what they did for the next start (ended for good after
    // the grace period), or after `ending_wait` at most: a worker that a
    // folder holds up (a share whose server went away) is left to the end of
    // the process. Batches started later convert nothing. What the batches
    // had yet to do stays kept, to come back at the next start.
    void cancel_all();

    // Settles, on a thread of its own, the runs whose guard ended before it
    // could (killed, or the power went): a run that finished gets its pieces
    // moved into place, any other loses its own; the observer hears what a
    // person must know of it. The window never waits for it: a share that
    // does not answer holds up that thread alone.
    // Then it looks for what an earlier start left interrupted, and tells
    // the observer of it (interrupted_found).
    void settle_ended_runs();

    // What an earlier start left interrupted, as settle_ended_runs found it:
    // a batch of its files in order, the interrupted ones going on from
    // their last whole piece; or given up, on a thread of its own, the
    // earlier pieces staying as they were. Nothing when nothing was found
    // or it was taken up already.
    void resume_interrupted();
    void discard_interrupted();

    static constexpr std::chrono::seconds grace_period{3};
    static constexpr std::chrono::seconds ending_wait = grace_period + std::chrono::seconds{2};

private:
    struct Batch {
        BatchId id;
        PathsReader read_paths;  // until the worker has read them
        std::vector<SourceFile> files;
        // For each file, the earlier one of the batch whose pieces it would
        // replace, if any.
        std::vector<std::optional<std::size_t>> replaces;
        // For a batch that goes on with interrupted work: each file's
        // interrupted run, if it had one, and the kept drops it replaces.
        std::vector<std::optional<std::filesystem::path>> interrupted_runs;
        std::vector<std::filesystem::path> earlier_drops;
        std::unique_ptr<KeptDrop> kept;  // what it has yet to do
        std::atomic<bool> cancelled = false;
        ConversionStop stop;
    };
    struct Worker {
        std::shared_ptr<Batch> batch;
        std::thread thread;
        std::atomic<bool> done = false;
    };

    // The worker's body: reads the batch's paths, then converts its files
    // in order.
    void start_processing(Batch& batch);
    void read_paths(Batch& batch);
    void keep_drop(Batch& batch);
    void note_kept(Batch& batch, const std::function<void(KeptDrop&)>& note);
    BatchId start(std::shared_ptr<Batch> batch);
    // Converts one file once a converter is free: whether it ended
    // (finished or failed), was interrupted and kept, or the batch stops
    // (the batches are closing, or it was cancelled).
    enum class Outcome { ended, interrupted, stopped };
    Outcome process_video(Batch& batch, std::size_t index);
    bool process_within_bounds(Batch& batch, std::size_t index);
    void give_up_interrupted_run(const Batch& batch, std::size_t index);
    // The enforcer's body: ends each cancelled batch's converter for good
    // once its grace period is over.
    void enforce_stops(std::stop_token stopping);
    void join_finished_workers();
    void cancel_worker(Worker& worker);

    // The settling thread's way to the observer, which it may outlive:
    // closed when the batches go. It holds what that thread found
    // interrupted.
    struct ObserverLink {
        explicit ObserverLink(BatchObserver& heard) : observer(&heard) {}
        std::mutex mutex;
        BatchObserver* observer;
        std::shared_ptr<InterruptedWork> interrupted;
    };
    std::shared_ptr<InterruptedWork> take_interrupted();

    const Converter converter_;
    BatchObserver& observer_;
    std::shared_ptr<ObserverLink> settling_link_;
    std::unique_ptr<ConverterPool> pool_;
    Claims claims_;
    std::mutex workers_mutex_;
    std::condition_variable worker_ended_;
    std::list<Worker> workers_;
    BatchId last_id_ = 0;
    std::mutex stops_mutex_;
    std::condition_variable_any stops_changed_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::shared_ptr<Batch>>> stops_due_;
    std::jthread enforcer_;  // last: it stops before what it uses goes
};

// How many conversions run side by side here: each encoder uses several
// cores of its own, but never fewer than two, so one long file cannot hold
// up every other drop.
std::size_t converters_for_this_machine();

}  // namespace vorlo
