// Many drops on the real window: resident memory before and after DROPS
// drops of a file that is no longer there (each a batch and a worker thread
// of its own, ending at once with its failure), and the event
// loop's largest stall while VIDEOS drops of a real video each convert with
// the real converter, as when a user drops twenty files one by one.
//
//   many_drops_bench [DROPS] [VIDEOS] [SECONDS]

#include "app/drop_target.h"
#include "app/tk_root.h"
#include "app/video_processor.h"
#include "bench_support.h"
#include "stall_probe.h"
#include "support/media.h"
#include "support/temp_dir.h"

#include <tcl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

long resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

std::string quoted(const std::string& path) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(path.c_str(), -1));
    std::string data = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return data;
}

void wait_for_status(vorlo::TkRoot& root, const std::string& text) {
    while (root.call({".status_line", "cget", "-text"}) != text) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

// Until the batches dropped so far have all ended.
void run_until_done(vorlo::TkRoot& root) {
    wait_for_status(root, "Processing... This may take a while. Do not close.");
    wait_for_status(root, "Done! Ready for more.");
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int drops = argc > 1 ? std::atoi(argv[1]) : 500;
    const int videos = argc > 2 ? std::atoi(argv[2]) : 20;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;

    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    vorlo::TkRoot root(interp);
    vorlo::prepare_drops(interp);
    Tcl_Eval(interp, "proc tk_messageBox {args} {return ok}");
    vorlo::VideoProcessorApp app(root, [] { return std::string("/usr/bin/ffmpeg"); },
                                 [] { return std::string(VORLO_GUARD); });
    Tcl_Eval(interp, "update");

    // One drop first, so that what every run allocates once is counted before.
    const std::string missing = "/nonexistent/missing.mkv";
    app.drop(missing);
    run_until_done(root);
    const long before = resident_kib();
    for (int i = 0; i < drops; ++i) {
        app.drop(missing);
        run_until_done(root);
    }
    const long after = resident_kib();
    std::printf("%d drops of a missing file, one after another\n", drops);
    std::printf("  resident memory: %ld KiB before, %ld KiB after (%+ld KiB, %.2f KiB a drop)\n", before, after,
                after - before, static_cast<double>(after - before) / drops);

    vorlo::test::TempDir dir;
    vorlo::test::generate_video(dir / "template.mkv", seconds);
    std::vector<std::string> sources;
    for (int i = 0; i < videos; ++i) {
        sources.push_back(dir / ("video " + std::to_string(i) + ".mkv"));
        std::filesystem::copy_file(dir / "template.mkv", sources.back());
    }
    const vorlo::bench::StallProbe probe;
    const auto start = Clock::now();
    for (const auto& source : sources) app.drop(quoted(source));
    run_until_done(root);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const std::vector<double> late_ms = probe.sorted_ms();
    std::printf("%d drops of a %d s video, each its own batch, real converter\n", videos, seconds);
    std::printf("  all converted in %.1f s; event loop stalls: max %.1f ms, 99th percentile %.1f ms\n", took,
                late_ms.back(), late_ms[late_ms.size() * 99 / 100]);
    return 0;
}
