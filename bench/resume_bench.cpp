// How long Resume takes for a file interrupted at three quarters, against
// converting the whole file again: a generated hour-long source, converted
// whole, then left as a guard leaves a run interrupted during its fourth
// piece and resumed, in alternating pairs. About a quarter is expected.
//
//   resume_bench [PAIRS] [FPS]      (3 and 1)

#include "conversion/conversion_job.h"
#include "support/interrupted_run.h"
#include "support/media.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const vorlo::Converter converter{"/usr/bin/ffmpeg", VORLO_GUARD};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The whole source converted anew, as a new drop of it would.
double convert_whole(const fs::path& source) {
    const vorlo::test::TempDir dir, records;
    fs::copy_file(source, dir / "talk.mkv");
    vorlo::RunRecord record = vorlo::RunRecords(records.path()).look().record(dir / "talk.mkv");
    const auto start = Clock::now();
    vorlo::convert_to_pieces(converter, vorlo::parse_source_file(dir / "talk.mkv"), record);
    return seconds_since(start);
}

// From Resume, with three of its four pieces kept, to its last piece.
double resume(const fs::path& source, const fs::path& whole) {
    const vorlo::test::TempDir dir, records;
    fs::copy_file(source, dir / "talk.mkv");
    const fs::path interrupted = vorlo::test::leave_interrupted_run(dir / "talk.mkv", whole, 3, records.path());
    const auto start = Clock::now();
    vorlo::RunRecord record = vorlo::RunRecords(records.path()).look().resume(interrupted);
    vorlo::convert_to_pieces(converter, vorlo::parse_source_file(dir / "talk.mkv"), record);
    return seconds_since(start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string fps = argc > 2 ? argv[2] : "1";
    const vorlo::test::TempDir media;
    vorlo::test::generate_video(media / "talk.mkv", 60 * 60, fps);
    {
        vorlo::RunRecord record = vorlo::RunRecords(media.path()).look().record(media / "talk.mkv");
        vorlo::convert_to_pieces(converter, vorlo::parse_source_file(media / "talk.mkv"), record);
    }
    std::vector<double> whole, resumed;
    for (int i = 0; i < pairs; ++i) {
        // Alternating, so that a machine that slows down meanwhile weighs on both.
        if (i % 2 == 0) {
            whole.push_back(convert_whole(media / "talk.mkv"));
            resumed.push_back(resume(media / "talk.mkv", media.path()));
        } else {
            resumed.push_back(resume(media / "talk.mkv", media.path()));
            whole.push_back(convert_whole(media / "talk.mkv"));
        }
        std::printf("pair %d: whole %.2f s, resumed %.2f s\n", i + 1, whole.back(), resumed.back());
    }
    const double w = median(whole), r = median(resumed);
    std::printf("resume_bench: a 60-minute source at %s frames/s interrupted at 45 min: resumed in %.2f s, "
                "whole again in %.2f s (medians of %d); ratio %.3f\n",
                fps.c_str(), r, w, pairs, r / w);
}
