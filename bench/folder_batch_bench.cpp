// A batch of many sources that share one folder, each converted by a
// stand-in that copies a tiny MP4 and ends, so that only the program's own
// work is counted: the CPU time of its threads (its guards and converters,
// its children, excluded) for each size, and how it grows. A ratio of about
// 4 between 4,000 and 1,000 sources is linear; 16 would be the square.
//
//   folder_batch_bench [SMALL] [LARGE]      (1000 and 4000)

#include "batch/batches.h"
#include "support/media.h"
#include "support/stand_in_converter.h"
#include "support/temp_dir.h"

#include <sys/resource.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {

// Waits for the end of the one batch it hears of.
class BatchEnd : public vorlo::BatchObserver {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ended_; });
    }
    std::size_t failed() const { return failed_; }

    void batch_started(vorlo::BatchId, std::size_t) override {}
    void file_waiting(vorlo::BatchId, const vorlo::FileInBatch&) override {}
    void file_waiting_for_settlement(vorlo::BatchId, const vorlo::FileInBatch&) override {}
    void file_started(vorlo::BatchId, const vorlo::FileInBatch&) override {}
    void file_progress(vorlo::BatchId, const vorlo::ConversionProgress&) override {}
    void file_finished(vorlo::BatchId, const vorlo::FileInBatch&, const std::vector<std::string>&) override {}
    void file_failed(vorlo::BatchId, const vorlo::FileInBatch&, const std::string&) override { ++failed_; }
    void file_cancelled(vorlo::BatchId, const vorlo::FileInBatch&) override {}
    void batch_ended(vorlo::BatchId) override {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    void ended_run_settled(const std::string&) override {}
    void interrupted_found(const vorlo::InterruptedSummary&) override {}
    void worker_ending() override {}

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::size_t failed_ = 0;  // the worker's alone
};

double own_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double batch_cpu_seconds(int sources, const std::string& tiny_piece) {
    vorlo::test::TempDir dir, records;
    vorlo::test::write_script(dir.path() / "ffmpeg",
                              "eval \"pattern=\\${$#}\"\ncp '" + tiny_piece + "' \"$(printf \"$pattern\" 0)\"\n" +
                                  vorlo::test::stand_in_statistics);
    std::vector<std::string> paths;
    for (int i = 0; i < sources; ++i) {
        paths.push_back(dir / ("clip " + std::to_string(i) + ".mov"));
        std::ofstream(paths.back()) << "video";
    }
    BatchEnd end;
    const double before = own_cpu_seconds();
    {
        vorlo::Batches batches({dir / "ffmpeg", VORLO_GUARD}, end, 2, vorlo::RunRecords(records.path()));
        batches.start(paths);
        end.wait();
    }
    const double used = own_cpu_seconds() - before;
    if (end.failed() != 0) std::fprintf(stderr, "%zu of %d sources failed\n", end.failed(), sources);
    return used;
}

}  // namespace

int main(int argc, char** argv) {
    const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 4000;
    vorlo::test::TempDir media;
    const std::string tiny_piece = media / "tiny.mp4";
    vorlo::test::generate_video(tiny_piece, 1);

    const double small_cpu = batch_cpu_seconds(small, tiny_piece);
    const double large_cpu = batch_cpu_seconds(large, tiny_piece);
    std::printf("one folder, %d sources: %.2f s of the program's own CPU (%.2f ms a source)\n", small, small_cpu,
                small_cpu * 1000 / small);
    std::printf("one folder, %d sources: %.2f s of the program's own CPU (%.2f ms a source)\n", large, large_cpu,
                large_cpu * 1000 / large);
    std::printf("ratio %d/%d sources: %.2f (%.1f is linear)\n", large, small, large_cpu / small_cpu,
                static_cast<double>(large) / small);
}
