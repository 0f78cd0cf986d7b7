// Conversion through the program against the converter run directly: a
// generated source dropped on the program's window (a real XDND drop) until
// its piece is complete, and the same 23-element command run on its own, in
// alternating pairs. Also the program's own CPU time, its children
// excluded, while it waits for the converter and reads its progress.
//
//   conversion_bench PROGRAM [PAIRS] [SOURCE_MINUTES] [FRAMES_PER_SECOND]

#include "bench_support.h"
#include "system/child_process.h"
#include "conversion/converter_command.h"
#include "conversion/source_path.h"
#include "support/processes.h"

#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Names the window to XDND_SEND, for its wait and for each drop alike.
const std::string title = "Vorlo Video Cutter (720p + 15min)";

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void run_checked(const std::vector<std::string>& argv) {
    if (!vorlo::run_process(argv).succeeded()) throw std::runtime_error(argv[0] + " failed");
}

// Blocks until `file` in `folder` is closed after writing.
void wait_for_close(int inotify, const std::string& file) {
    // Events are read in place through a cast pointer, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(inotify, buffer, sizeof buffer);
        // One read can return several events, each a header and len bytes of null-padded name: a
        // 16-byte header with len 32 puts the next event 48 bytes on. Closes of other files are
        // skipped.
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len && file == event->name) return;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: conversion_bench PROGRAM [PAIRS] [SOURCE_MINUTES] [FRAMES_PER_SECOND]\n");
        return 1;
    }
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
    const int minutes = argc > 3 ? std::atoi(argv[3]) : 5;
    const std::string frame_rate = argc > 4 ? argv[4] : "2.5";
    // run_through_program waits for part000 alone, so a source that gave a second piece would be
    // timed only to the close of the first.
    if (minutes >= 15) throw std::runtime_error("keep the source under 15 minutes: one piece");

    // The process id keeps benchmarks running at once out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("vorlo-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string source = (folder / "bench talk.mkv").string();
    const std::string piece_name = "bench talk_part000.mp4";
    const std::string length = std::to_string(minutes * 60);
    run_checked({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                 "color=c=navy:s=64x36:r=" + frame_rate + ":d=" + length, "-f", "lavfi", "-i",
                 "sine=f=440:sample_rate=8000:d=" + length, "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest",
                 source});
    const auto direct = vorlo::converter_arguments("/usr/bin/ffmpeg", source,
                                                   vorlo::output_pattern(vorlo::split_source_path(source)));

    const pid_t program = vorlo::test::spawn_like_desktop({argv[1]});
    run_checked({XDND_SEND, "wait", title});
    // Added once the source is written, so that its own close is not queued, and before the first
    // run, so that a piece closed before wait_for_close is called still waits in the queue.
    const int inotify = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(inotify, folder.c_str(), IN_CLOSE_WRITE);

    const auto run_direct = [&] {
        // Each run starts without the piece the last one left; on the first run there is none, and
        // remove does nothing.
        fs::remove(folder / piece_name);
        const auto start = Clock::now();
        const pid_t converter = vorlo::test::spawn_like_desktop(direct);
        waitpid(converter, nullptr, 0);
        const double wall = seconds_since(start);
        // Left unread, this event would end the next run_through_program's wait at once, with a
        // time near zero.
        wait_for_close(inotify, piece_name);  // the run's own close, already queued
        return wall;
    };
    std::vector<double> cpu_share;
    const auto run_through_program = [&] {
        fs::remove(folder / piece_name);
        // The same process serves all the pairs, so its CPU time accumulates and only the
        // difference belongs to this run.
        const double cpu_before = vorlo::bench::own_cpu_seconds(program);
        const auto start = Clock::now();
        run_checked({XDND_SEND, "drop", title, source});
        wait_for_close(inotify, piece_name);
        // Taken before the loop below, so the time until process_mentions(source) turns false is
        // not counted; the loop keeps this run from overlapping the next.
        const double wall = seconds_since(start);
        // Share of wall time: 0.02 s of CPU over 8 s gives 0.0025, printed below as 0.250 %.
        cpu_share.push_back((vorlo::bench::own_cpu_seconds(program) - cpu_before) / wall);
        while (vorlo::test::process_mentions(source)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return wall;
    };

    // A B, then B A: neither goes first every time.
    std::vector<double> direct_s, program_s;
    for (int i = 0; i < pairs; ++i) {
        if (i % 2 == 0) {
            direct_s.push_back(run_direct());
            program_s.push_back(run_through_program());
        } else {
            program_s.push_back(run_through_program());
            direct_s.push_back(run_direct());
        }
        std::printf("  pair %d: direct %.2f s, through the program %.2f s\n", i + 1, direct_s.back(),
                    program_s.back());
    }
    vorlo::bench::stop(program);
    fs::remove_all(folder);

    using vorlo::bench::median;
    std::printf("conversion of a %d-minute source at %s frames/s, %d pairs (through the program, direct)\n",
                minutes, frame_rate.c_str(), pairs);
    std::vector<double> pair_ratios;
    // Entry i of both vectors comes from pair i, whichever run went first. Pairs of 10.1 s against
    // 10 s and 12.12 s against 12 s both give 1.01, so a slowdown that spans a whole pair cancels
    // out.
    for (std::size_t i = 0; i < program_s.size(); ++i) pair_ratios.push_back(program_s[i] / direct_s[i]);
    std::printf("  wall median:        %8.2f s   %8.2f s    ratio %.4f (target <= 1.01)\n", median(program_s),
                median(direct_s), median(program_s) / median(direct_s));
    std::printf("  median of the pairs' ratios: %.4f\n", median(pair_ratios));
    std::printf("  program's own CPU while converting: median %.3f %% of wall (target <= 0.5 %%)\n",
                median(cpu_share) * 100);
    return 0;
}
