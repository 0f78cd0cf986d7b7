#include "batch/batches.h"

#include "conversion/display_text.h"
#include "system/file_access.h"
#include "system/utf8_path.h"
#include "converter_pool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace vorlo {
namespace {

constexpr std::size_t longest_shown_path = 160;

}  // namespace

Batches::Batches(Converter converter, BatchObserver& observer, std::size_t converters, RunRecords records)
    : converter_(std::move(converter)),
      observer_(observer),
      settling_link_(std::make_shared<ObserverLink>(observer)),
      pool_(std::make_unique<ConverterPool>(converters)),
      claims_(std::move(records)),
      enforcer_([this](std::stop_token stopping) { enforce_stops(stopping); }) {}

Batches::~Batches() {
    {
        std::lock_guard lock(settling_link_->mutex);
        settling_link_->observer = nullptr;
    }
    pool_->close();
    std::list<Worker> workers;
    {
        std::lock_guard lock(workers_mutex_);
        workers.swap(workers_);  // the same elements, which their threads still use
    }
    for (Worker& worker : workers) worker.thread.join();
}

// The settling thread owns its copy of the records: it may outlive the
// batches, and the program never waits for it.
void Batches::settle_ended_runs() {
    std::thread([records = claims_.records(), link = settling_link_] {
        records.settle_ended_runs([&](const std::string& line) {
            std::lock_guard lock(link->mutex);
            if (link->observer) link->observer->ended_run_settled(line);
        });
        std::lock_guard lock(link->mutex);
        if (link->observer) link->observer->worker_ending();
    }).detach();
}

BatchId Batches::start(std::vector<std::string> paths) {
    return start([paths = std::move(paths)]() mutable { return std::move(paths); });
}

BatchId Batches::start(PathsReader read_paths) {
    auto batch = std::make_shared<Batch>();
    batch->read_paths = std::move(read_paths);
    claims_.begin_reading();  // ended by the worker once the batch's files are queued

    std::lock_guard lock(workers_mutex_);
    join_finished_workers();
    batch->id = ++last_id_;
    Worker& worker = workers_.emplace_back();
    worker.batch = std::move(batch);
    worker.thread = std::thread([this, &worker] {
        // The worker's boundary: nothing its batch throws ends the program.
        try {
            start_processing(*worker.batch);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vorlo-video-cutter: batch %llu: %s\n",
                         static_cast<unsigned long long>(worker.batch->id), e.what());
        }
        std::lock_guard ended(workers_mutex_);
        worker.done = true;
        worker_ended_.notify_all();
    });
    return worker.batch->id;
}

void Batches::cancel(BatchId id) {
    std::lock_guard lock(workers_mutex_);
    const auto worker = std::find_if(workers_.begin(), workers_.end(),
                                     [&](const Worker& w) { return w.batch->id == id && !w.done; });
    if (worker != workers_.end()) cancel_worker(*worker);
}

void Batches::cancel_all() {
    std::unique_lock lock(workers_mutex_);
    pool_->close();
    for (Worker& worker : workers_) {
        if (!worker.done) cancel_worker(worker);
    }
    const bool all_ended = worker_ended_.wait_for(lock, ending_wait, [&] {
        return std::all_of(workers_.begin(), workers_.end(), [](const Worker& worker) { return worker.done.load(); });
    });
    if (!all_ended) return;
    for (Worker& worker : workers_) worker.thread.join();
    workers_.clear();
}

void Batches::cancel_worker(Worker& worker) {
    if (worker.batch->cancelled) return;
    worker.batch->cancelled = true;
    worker.batch->stop.request();
    pool_->wake();
    {
        std::lock_guard stops_lock(stops_mutex_);
        stops_due_.emplace_back(std::chrono::steady_clock::now() + grace_period, worker.batch);
    }
    stops_changed_.notify_all();
}

void Batches::enforce_stops(std::stop_token stopping) {
    std::unique_lock lock(stops_mutex_);
    while (!stopping.stop_requested()) {
        if (stops_due_.empty()) {
            stops_changed_.wait(lock, stopping, [&] { return !stops_due_.empty(); });
            continue;
        }
        const auto next = std::min_element(stops_due_.begin(), stops_due_.end())->first;
        const auto now = std::chrono::steady_clock::now();
        if (now < next) {
            stops_changed_.wait_until(lock, stopping, next, [] { return false; });
            continue;  // woken early, or by a new stop: look again
        }
        std::erase_if(stops_due_, [&](const auto& stop) {
            if (stop.first > now) return false;
            stop.second->stop.force();  // nothing when its converter has ended
            return true;
        });
    }
}

// Each path is parsed, and queued against being written over, here rather
// than on the thread that dropped it: a drop of many files costs that thread
// nothing per file. Paths that cannot be read make an empty batch, said on
// standard error; however the reading ends, conversions waiting for it go on.
void Batches::read_paths(Batch& batch) {
    struct ReadingEnds {
        Claims& claims;
        ~ReadingEnds() { claims.end_reading(); }
    } const reading_ends{claims_};
    try {
        std::vector<std::string> paths = batch.read_paths();
        batch.files.reserve(paths.size());
        for (std::string& path : paths) batch.files.push_back(parse_source_file(std::move(path)));
        batch.replaces = earlier_with_the_same_pieces(batch.files);
        for (const SourceFile& file : batch.files) claims_.queue(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlo-video-cutter: the dropped files could not be read: %s\n", e.what());
        for (const SourceFile& file : batch.files) claims_.release(file);
        batch.files.clear();
    }
    batch.read_paths = nullptr;
    observer_.batch_started(batch.id, batch.files.size());
}

void Batches::start_processing(Batch& batch) {
    read_paths(batch);
    for (std::size_t i = 0; i < batch.files.size(); ++i) {
        if (!process_within_bounds(batch, i)) break;
    }
    for (const SourceFile& file : batch.files) claims_.release(file);
    observer_.batch_ended(batch.id);
    observer_.worker_ending();
}

// What a file's handling throws past the conversion's own (a report that
// cannot be made, memory gone) is that file's failure; the batch goes on.
bool Batches::process_within_bounds(Batch& batch, std::size_t index) {
    try {
        return process_video(batch, index);
    } catch (const std::exception& e) {
        const SourceFile& file = batch.files[index];
        const std::string reason = file.shown_name + ": " + e.what();
        try {
            observer_.file_failed(batch.id, {file.shown_name, index + 1, batch.files.size()}, reason);
        } catch (const std::exception&) {
            std::fprintf(stderr, "vorlo-video-cutter: %s\n", reason.c_str());
        }
        return true;
    }
}

bool Batches::process_video(Batch& batch, std::size_t index) {
    const SourceFile& file = batch.files[index];
    const FileInBatch place{file.shown_name, index + 1, batch.files.size()};
    // What a drag source gave that is no file here (a web address, a file
    // of another computer) is refused by name, never looked for in the
    // working folder.
    if (!is_absolute_path(file.path)) {
        observer_.file_failed(batch.id, place,
                              one_line(file.path, longest_shown_path) + " is not a file on this computer");
        return true;
    }
    // Of two sources of one stem dropped together, the first one's pieces
    // stay: the second would replace them, and one of the two results would
    // be gone without a word.
    if (const auto earlier = batch.replaces[index]) {
        const SourceFile& other = batch.files[*earlier];
        observer_.file_failed(batch.id, place,
                              same_source_file(file, other)
                                  ? file.shown_name + " was dropped twice"
                                  : file.shown_name + ": its pieces would replace those of " + other.shown_name +
                                        ", dropped with it");
        return true;
    }
    // A batch cancelled before its next file began says so of that file,
    // just as it would had the file been waiting or running.
    if (batch.cancelled) {
        observer_.file_cancelled(batch.id, place);
        return false;
    }
    if (!pool_->acquire(batch.cancelled, [&] { observer_.file_waiting(batch.id, place); })) {
        if (batch.cancelled) observer_.file_cancelled(batch.id, place);
        return false;
    }
    std::string failure;
    bool cancelled = false;
    std::size_t pieces = 0;
    try {
        require_convertible(file);  // a file that is not there needs no claim
        RunRecord record = claims_.start(
            file, {[&] { observer_.file_waiting_for_settlement(batch.id, place); },
                   [&](const std::string& line) { observer_.ended_run_settled(line); },
                   [&] { return batch.cancelled.load(); }});
        observer_.file_started(batch.id, place);
        pieces = convert_to_pieces(
            converter_, file, record,
            [&](const ConversionProgress& progress) { observer_.file_progress(batch.id, progress); }, &batch.stop);
    } catch (const ConversionCancelled&) {
        cancelled = true;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = file.shown_name + ": an unknown error occurred";
    }
    // Released before the outcome is told, so that whoever hears of it may
    // at once convert the same file again.
    claims_.release(file);
    pool_->release();
    if (cancelled) {
        observer_.file_cancelled(batch.id, place);
        return false;
    }
    if (failure.empty()) {
        std::vector<std::string> written;
        for (std::size_t i = 0; i < pieces; ++i) written.push_back(piece_path(file.parts, i));
        observer_.file_finished(batch.id, place, written);
    } else {
        observer_.file_failed(batch.id, place, failure);
    }
    return true;
}

// A worker that is done has nothing left but to return: joining it costs
// no wait, and keeps ended batches from piling up.
void Batches::join_finished_workers() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vorlo
