#include "batch/batches.h"

#include "conversion/display_text.h"
#include "converter_pool.h"

#include <exception>
#include <filesystem>
#include <string>

namespace vorlo {
namespace {

constexpr std::size_t longest_shown_path = 160;

}  // namespace

Batches::Batches(std::string ffmpeg_path, BatchObserver& observer, std::size_t converters)
    : ffmpeg_path_(std::move(ffmpeg_path)), observer_(observer), pool_(std::make_unique<ConverterPool>(converters)) {}

Batches::~Batches() {
    pool_->close();
    std::lock_guard lock(workers_mutex_);
    for (Worker& worker : workers_) worker.thread.join();
}

BatchId Batches::start(const std::vector<std::string>& paths) {
    auto batch = std::make_unique<Batch>();
    batch->files.reserve(paths.size());
    for (const std::string& path : paths) batch->files.push_back(parse_source_file(path));
    for (const SourceFile& file : batch->files) claims_.queue(file);

    std::lock_guard lock(workers_mutex_);
    join_finished_workers();
    batch->id = ++last_id_;
    observer_.batch_started(batch->id, batch->files.size());
    Worker& worker = workers_.emplace_back();
    worker.batch = std::move(batch);
    worker.thread = std::thread([this, &worker] {
        start_processing(*worker.batch);
        worker.done = true;
    });
    return worker.batch->id;
}

void Batches::start_processing(Batch& batch) {
    for (std::size_t i = 0; i < batch.files.size(); ++i) {
        if (!process_video(batch, i)) break;
    }
    for (const SourceFile& file : batch.files) claims_.release(file);
    observer_.batch_ended(batch.id);
    observer_.worker_ending();
}

bool Batches::process_video(const Batch& batch, std::size_t index) {
    const SourceFile& file = batch.files[index];
    const FileInBatch place{file.shown_name, index + 1, batch.files.size()};
    // What a drag source gave that is no file here (a web address, a file
    // of another computer) is refused by name, never looked for in the
    // working folder.
    if (!std::filesystem::path(file.path).is_absolute()) {
        observer_.file_failed(batch.id, place, one_line(file.path, longest_shown_path) + " is not a file on this computer");
        return true;
    }
    if (!pool_->try_acquire()) {
        observer_.file_waiting(batch.id, place);
        if (!pool_->acquire()) return false;
    }
    std::string failure;
    try {
        claims_.start(file);
        observer_.file_started(batch.id, place);
        convert_to_pieces(ffmpeg_path_, file,
                          [&](const ConversionProgress& progress) { observer_.file_progress(batch.id, progress); });
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = file.shown_name + ": an unknown error occurred";
    }
    // Released before the outcome is told, so that whoever hears of it may
    // at once convert the same file again.
    claims_.release(file);
    pool_->release();
    if (failure.empty()) {
        observer_.file_finished(batch.id, place);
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
