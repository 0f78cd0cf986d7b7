#include "batch/batches.h"

#include "conversion/display_text.h"
#include "system/file_access.h"
#include "system/utf8_path.h"
#include "converter_pool.h"
#include "interrupted_work.h"
#include "kept_drop.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace vorlo {
namespace {

constexpr std::size_t longest_shown_path = 160;

// Whether the file is gone from a folder that can be reached: a folder out
// of reach (a card not plugged in, a share that does not answer) says
// nothing of its files.
bool is_gone(const SourceFile& file) {
    std::error_code ec;
    entry_type(long_path(path_from_utf8(file.path)), ec, true);
    if (ec != std::errc::no_such_file_or_directory) return false;
    return entry_type(long_path(pieces_folder(file.parts)), ec, true) == std::filesystem::file_type::directory;
}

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
    std::thread([records = claims_.records(), link = settling_link_, ffmpeg = converter_.ffmpeg_path] {
        records.settle_ended_runs([&](const std::string& line) {
            std::lock_guard lock(link->mutex);
            if (link->observer) link->observer->ended_run_settled(line);
        });
        try {
            auto work = std::make_shared<InterruptedWork>(find_interrupted_work(records));
            if (!work->files.empty()) {
                const InterruptedSummary summary = summarize(*work, ffmpeg);
                std::lock_guard lock(link->mutex);
                link->interrupted = std::move(work);
                if (link->observer) link->observer->interrupted_found(summary);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vorlo-video-cutter: what was interrupted cannot be read: %s\n", e.what());
        }
        std::lock_guard lock(link->mutex);
        if (link->observer) link->observer->worker_ending();
    }).detach();
}

std::shared_ptr<InterruptedWork> Batches::take_interrupted() {
    std::lock_guard lock(settling_link_->mutex);
    return std::exchange(settling_link_->interrupted, nullptr);
}

void Batches::resume_interrupted() {
    const std::shared_ptr<InterruptedWork> work = take_interrupted();
    if (!work) return;
    auto batch = std::make_shared<Batch>();
    std::vector<std::string> paths;
    for (const InterruptedWork::File& file : work->files) {
        paths.push_back(file.path);
        batch->interrupted_runs.push_back(file.run ? std::optional(file.run->record) : std::nullopt);
    }
    batch->earlier_drops = work->drops;
    batch->read_paths = [paths = std::move(paths)]() mutable { return std::move(paths); };
    start(std::move(batch));
}

// Like settling at the start, on a thread that the program never waits for.
void Batches::discard_interrupted() {
    std::shared_ptr<InterruptedWork> work = take_interrupted();
    if (!work) return;
    std::thread([records = claims_.records(), link = settling_link_, work = std::move(work)] {
        const auto tell = [&](const std::string& line) {
            std::lock_guard lock(link->mutex);
            if (link->observer) link->observer->ended_run_settled(line);
        };
        for (const InterruptedWork::File& file : work->files) {
            if (!file.run) continue;
            try {
                records.settle_if_ended(file.run->record, tell, RunRecords::Unfinished::give_up);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "vorlo-video-cutter: %s\n", e.what());  // a later start gives it up
            }
        }
        for (const std::filesystem::path& drop : work->drops) remove_interrupted_drop(drop);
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
    return start(std::move(batch));
}

BatchId Batches::start(std::shared_ptr<Batch> batch) {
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
        worker.batch->stop.keep = true;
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
    if (worker.batch->stop.keep) worker.batch->stop.child.request();
    else worker.batch->stop.give_up();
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
            stop.second->stop.child.force();  // nothing when its converter has ended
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
        if (!batch.files.empty()) keep_drop(batch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlo-video-cutter: the dropped files could not be read: %s\n", e.what());
        for (const SourceFile& file : batch.files) claims_.release(file);
        batch.files.clear();
    }
    batch.read_paths = nullptr;
    observer_.batch_started(batch.id, batch.files.size());
}

// What the batch has yet to do, on the disk until it is done or given up;
// a batch that cannot keep it converts all the same. The interrupted drops
// it goes on with go once it is kept.
void Batches::keep_drop(Batch& batch) {
    std::vector<std::string> paths;
    for (const SourceFile& file : batch.files) paths.push_back(file.path);
    try {
        batch.kept = std::make_unique<KeptDrop>(KeptDrop::write(claims_.records().folder(), paths));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlo-video-cutter: the drop cannot be kept for a later start: %s\n", e.what());
        return;
    }
    for (const std::filesystem::path& drop : batch.earlier_drops) remove_interrupted_drop(drop);
}

void Batches::note_kept(Batch& batch, const std::function<void(KeptDrop&)>& note) {
    if (!batch.kept) return;
    try {
        note(*batch.kept);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlo-video-cutter: the drop cannot be kept for a later start: %s\n", e.what());
        batch.kept.reset();
    }
}

void Batches::start_processing(Batch& batch) {
    read_paths(batch);
    std::size_t i = 0;
    for (; i < batch.files.size(); ++i) {
        if (!process_within_bounds(batch, i)) break;
    }
    // Kept for the next start unless it is done or the user gave it up.
    if (i == batch.files.size() || (batch.cancelled && !batch.stop.keep)) note_kept(batch, [](KeptDrop& kept) { kept.remove(); });
    batch.kept.reset();
    for (const SourceFile& file : batch.files) claims_.release(file);
    observer_.batch_ended(batch.id);
    observer_.worker_ending();
}

// What a file's handling throws past the conversion's own (a report that
// cannot be made, memory gone) is that file's failure; the batch goes on.
bool Batches::process_within_bounds(Batch& batch, std::size_t index) {
    try {
        const Outcome outcome = process_video(batch, index);
        // An interrupted file stays in the kept drop, to go on with in its
        // place at the next start.
        if (outcome == Outcome::ended) note_kept(batch, [index](KeptDrop& kept) { kept.ended(index); });
        return outcome != Outcome::stopped;
    } catch (const std::exception& e) {
        note_kept(batch, [index](KeptDrop& kept) { kept.ended(index); });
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

Batches::Outcome Batches::process_video(Batch& batch, std::size_t index) {
    const SourceFile& file = batch.files[index];
    const FileInBatch place{file.shown_name, index + 1, batch.files.size()};
    // What a drag source gave that is no file here (a web address, a file
    // of another computer) is refused by name, never looked for in the
    // working folder.
    if (!is_absolute_path(file.path)) {
        observer_.file_failed(batch.id, place,
                              one_line(file.path, longest_shown_path) + " is not a file on this computer");
        return Outcome::ended;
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
        return Outcome::ended;
    }
    // A batch cancelled before its next file began says so of that file,
    // just as it would had the file been waiting or running.
    if (batch.cancelled) {
        observer_.file_cancelled(batch.id, place);
        return Outcome::stopped;
    }
    if (!pool_->acquire(batch.cancelled, [&] { observer_.file_waiting(batch.id, place); })) {
        if (batch.cancelled) observer_.file_cancelled(batch.id, place);
        return Outcome::stopped;
    }
    std::string failure;
    bool cancelled = false, interrupted = false;
    std::size_t pieces = 0;
    try {
        require_convertible(file);  // a file that is not there needs no claim
        const auto earlier_run =
            index < batch.interrupted_runs.size() ? batch.interrupted_runs[index] : std::nullopt;
        RunRecord record = claims_.start(
            file,
            {[&] { observer_.file_waiting_for_settlement(batch.id, place); },
             [&](const std::string& line) { observer_.ended_run_settled(line); },
             [&] { return batch.cancelled.load(); }},
            earlier_run);
        note_kept(batch, [&](KeptDrop& kept) { kept.started(index, record.token()); });
        observer_.file_started(batch.id, place);
        pieces = convert_to_pieces(
            converter_, file, record,
            [&](const ConversionProgress& progress) { observer_.file_progress(batch.id, progress); }, &batch.stop);
    } catch (const ConversionCancelled&) {
        cancelled = true;
    } catch (const ConversionInterrupted& e) {
        interrupted = true;
        failure = e.what();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = file.shown_name + ": an unknown error occurred";
    }
    if (!failure.empty() && !interrupted) give_up_interrupted_run(batch, index);
    // Released before the outcome is told, so that whoever hears of it may
    // at once convert the same file again.
    claims_.release(file);
    pool_->release();
    if (cancelled) {
        observer_.file_cancelled(batch.id, place);
        return Outcome::stopped;
    }
    if (failure.empty()) {
        std::vector<std::string> written;
        for (std::size_t i = 0; i < pieces; ++i) written.push_back(piece_path(file.parts, i));
        observer_.file_finished(batch.id, place, written);
    } else {
        observer_.file_failed(batch.id, place, failure);
    }
    return interrupted ? Outcome::interrupted : Outcome::ended;
}

// A file that goes on from an interrupted run and fails before that run is
// taken up because it is gone gives that run up: no later start offers it
// again. Any other failure keeps the run for a later start.
void Batches::give_up_interrupted_run(const Batch& batch, std::size_t index) {
    if (index >= batch.interrupted_runs.size() || !batch.interrupted_runs[index]) return;
    if (!is_gone(batch.files[index])) return;
    try {
        claims_.records().settle_if_ended(*batch.interrupted_runs[index],
                                          [&](const std::string& line) { observer_.ended_run_settled(line); },
                                          RunRecords::Unfinished::give_up);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlo-video-cutter: %s\n", e.what());  // a later start gives it up
    }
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
