// A large drop on the UI thread: drop data of many paths in Tcl list syntax
// (with braces and spaces) split into a batch, and how long the event loop
// stalls while that batch runs. The converter is /bin/true, so that the
// batch's own traffic to the UI thread is all there is to measure; message
// boxes are replaced by a procedure that returns at once.
//
//   large_drop_bench [PATHS]

#include "app/drop_data.h"
#include "app/drop_target.h"
#include "app/tk_root.h"
#include "app/video_processor.h"
#include "bench_support.h"
#include "stall_probe.h"

#include <tk.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string drop_data(const std::vector<std::string>& paths) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    for (const auto& p : paths) Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(p.c_str(), -1));
    std::string data = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const fs::path folder = fs::temp_directory_path() / ("vorlo-bench-drop-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back((folder / ("clip {" + std::to_string(i) + "} take two.mov")).string());
        std::ofstream(paths.back()) << "";
    }

    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    vorlo::TkRoot root(interp);
    vorlo::prepare_drops(interp);
    Tcl_Eval(interp, "proc tk_messageBox {args} {return ok}");
    vorlo::VideoProcessorApp app(root, [] { return std::string("/bin/true"); },
                                 [] { return std::string(VORLO_GUARD); });
    Tcl_Eval(interp, "update");

    const std::string data = drop_data(paths);
    std::vector<double> split_ms;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        const auto batch = vorlo::split_drop_data(data);
        split_ms.push_back(ms_since(start));
        if (batch.size() != paths.size()) return 1;
    }

    const vorlo::bench::StallProbe probe;
    const auto start = Clock::now();
    app.drop(data);
    const double drop_ms = ms_since(start);
    while (root.call({".status_line", "cget", "-text"}) != "Done! Ready for more.") {
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
    }
    const double batch_s = ms_since(start) / 1000;
    fs::remove_all(folder);

    const std::vector<double> late_ms = probe.sorted_ms();
    const double p99 = late_ms[late_ms.size() * 99 / 100];
    std::printf("large drop of %d paths (braces and spaces), converter /bin/true\n", count);
    std::printf("  split into a batch: median %.2f ms\n", vorlo::bench::median(split_ms));
    std::printf("  drop on the UI thread (split, start the worker): %.2f ms (target < 20 ms)\n", drop_ms);
    std::printf(
        "  batch ran %.1f s; event loop stalls: max %.1f ms, 99th percentile %.1f ms (target: none > 50 ms)\n",
        batch_s, late_ms.back(), p99);
    return 0;
}
