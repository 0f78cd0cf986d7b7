// Start-up against its floor: from process start to the finished window's
// map (it is mapped once, titled and sized) and on to the window drawn on
// the X server, and peak resident memory, for the program and for a plain
// wish script that builds the same window, run in alternating pairs.
//
//   startup_bench PROGRAM PLAIN_WINDOW_TCL [PAIRS]
//
// Both are started as a desktop starts programs, in the home folder, so
// give both by absolute paths.

#include "bench_support.h"
#include "support/processes.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
const std::string title = "Vorlo Video Cutter (720p + 15min)";
constexpr unsigned long drop_area_grey = 0xD3D3D3;

struct Sample {
    double to_map_ms;
    double milliseconds;  // to the window drawn
    long peak_kib;
};

// A program that ends before its window shows (a script it cannot find, a
// display it cannot open) ends the benchmark instead of hanging it.
Window wait_for_mapped_window(Display* display, pid_t pid) {
    for (;;) {
        if (XPending(display) == 0) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                throw std::runtime_error("the program ended before its window showed");
            pollfd x{ConnectionNumber(display), POLLIN, 0};
            poll(&x, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify) continue;
        char* name = nullptr;
        const bool ours = XFetchName(display, event.xmap.window, &name) && name && title == name;
        if (name) XFree(name);
        if (ours) return event.xmap.window;
    }
}

// Drawn: the drop area's grey shows inside its margin.
void wait_until_drawn(Display* display, Window window) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 30, 30, &x, &y, &child);
    for (;;) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
        if (image) XDestroyImage(image);
        if (pixel == drop_area_grey) return;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
}

Sample measure(Display* display, const std::vector<std::string>& command) {
    const auto start = Clock::now();
    const pid_t pid = vorlo::test::spawn_like_desktop(command);
    const Window window = wait_for_mapped_window(display, pid);
    const double to_map = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    wait_until_drawn(display, window);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const long peak = vorlo::bench::peak_resident_kib(pid);
    vorlo::bench::stop(pid);
    return {to_map, ms, peak};
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench PROGRAM PLAIN_WINDOW_TCL [PAIRS]\n");
        return 1;
    }
    const int pairs = argc > 3 ? std::atoi(argv[3]) : 15;
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("no X display");
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    const std::vector<std::string> program = {argv[1]};
    const std::vector<std::string> plain = {"/usr/bin/wish", argv[2]};
    measure(display, program);  // warm the caches for both alike
    measure(display, plain);

    std::vector<double> program_map_ms, plain_map_ms, map_ratios;
    std::vector<double> program_ms, plain_ms, program_kib, plain_kib, pair_ratios;
    for (int i = 0; i < pairs; ++i) {
        const Sample a = measure(display, program);
        const Sample b = measure(display, plain);
        program_map_ms.push_back(a.to_map_ms);
        plain_map_ms.push_back(b.to_map_ms);
        map_ratios.push_back(a.to_map_ms / b.to_map_ms);
        program_ms.push_back(a.milliseconds);
        plain_ms.push_back(b.milliseconds);
        program_kib.push_back(static_cast<double>(a.peak_kib));
        plain_kib.push_back(static_cast<double>(b.peak_kib));
        pair_ratios.push_back(a.milliseconds / b.milliseconds);
        std::printf("  pair %2d: program %6.1f ms to map, %6.1f ms drawn; wish script %6.1f ms, %6.1f ms\n", i + 1,
                    a.to_map_ms, a.milliseconds, b.to_map_ms, b.milliseconds);
    }
    using vorlo::bench::median;
    std::printf("start-up to the finished window's map, %d pairs (program, wish script)\n", pairs);
    std::printf("  wall median:        %8.1f ms  %8.1f ms   ratio %.3f (target <= 1.10)\n", median(program_map_ms),
                median(plain_map_ms), median(program_map_ms) / median(plain_map_ms));
    std::printf("  median of the pairs' ratios: %.3f\n", median(map_ratios));
    std::printf("start-up to window drawn, %d pairs (program, wish script)\n", pairs);
    std::printf("  wall median:        %8.1f ms  %8.1f ms   ratio %.3f (target <= 1.10)\n", median(program_ms),
                median(plain_ms), median(program_ms) / median(plain_ms));
    std::printf("  median of the pairs' ratios: %.3f\n", median(pair_ratios));
    std::printf("  peak resident:      %8.0f KiB %8.0f KiB  difference %+.0f KiB (target <= +2048 KiB)\n",
                median(program_kib), median(plain_kib), median(program_kib) - median(plain_kib));
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
}
