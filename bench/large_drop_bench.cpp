// A large drop made as a file manager makes it, over XDND from another
// process: the event loop's longest stall across the whole drop (the drop
// target reading the uri-list, the drop handler, the batch starting), in the
// program's interpreter and in a plain wish window with tkdnd given the
// same drop. The dropped files do not exist, so that each fails at once and
// the drop is all there is to measure; boxes are replaced by a procedure
// that returns at once.
//
//   large_drop_bench PLAIN_DROP_TARGET_TCL [PATHS...]     (needs DISPLAY)

#include "app/drop_target.h"
#include "app/tk_root.h"
#include "app/video_processor.h"
#include "bench_support.h"
#include "stall_probe.h"
#include "support/processes.h"
#include "support/temp_dir.h"

#include <tk.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string title = "Vorlo Video Cutter (720p + 15min)";

std::string write_paths(const vorlo::test::TempDir& dir, int count) {
    const std::string list = dir / ("paths-" + std::to_string(count));
    std::ofstream out(list);
    for (int i = 0; i < count; ++i)
        out << (dir.path() / ("clip {" + std::to_string(i) + "} take two.mov")).string() << '\n';
    return list;
}

bool has_ended(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// The longest stall in the program's own window across the drop, then
// across the batch that follows it.
std::pair<double, double> program_stalls(vorlo::TkRoot& root, const std::string& list) {
    const vorlo::bench::StallProbe probe;
    const pid_t sender = vorlo::test::spawn_like_desktop({XDND_SEND, "drop-list", title, list});
    while (!has_ended(sender)) Tcl_DoOneEvent(TCL_ALL_EVENTS);
    const double across_drop = probe.sorted_ms().back();
    while (root.call({".status_line", "cget", "-text"}) != "Done! Ready for more.") Tcl_DoOneEvent(TCL_ALL_EVENTS);
    return {across_drop, probe.sorted_ms().back()};
}

// The plain window's own figure: "PATHS LONGEST_MS".
std::string plain_stall(const std::string& script, const std::string& list, const vorlo::test::TempDir& dir) {
    const std::string said = dir / "plain.txt";
    const pid_t wish =
        vorlo::test::spawn_like_desktop({"/bin/sh", "-c", "exec wish \"$1\" > \"$2\"", "sh", script, said});
    const pid_t sender = vorlo::test::spawn_like_desktop({XDND_SEND, "drop-list", "Plain drop target", list});
    waitpid(sender, nullptr, 0);
    waitpid(wish, nullptr, 0);
    std::string figure;
    std::getline(std::ifstream(said), figure);
    return figure;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: large_drop_bench PLAIN_DROP_TARGET_TCL [PATHS...]\n");
        return 2;
    }
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {10000, 100000};
    const vorlo::test::TempDir dir;

    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    vorlo::TkRoot root(interp);
    vorlo::prepare_drops(interp);
    Tcl_Eval(interp, "proc tk_messageBox {args} {return ok}");
    vorlo::VideoProcessorApp app(
        root, [] { return std::string("/bin/true"); }, [] { return std::string(VORLO_GUARD); });
    Tcl_Eval(interp, "update");

    std::printf("large drop over XDND, files that do not exist (each fails at once), converter /bin/true\n");
    for (const int count : counts) {
        const std::string list = write_paths(dir, count);
        const auto [across_drop, with_batch] = program_stalls(root, list);
        const std::string plain = plain_stall(argv[1], list, dir);
        std::printf(
            "  %d paths: longest stall across the drop %.1f ms (target %d ms); with the batch after it "
            "%.1f ms; plain wish + tkdnd given the same drop: %s ms (paths, stall)\n",
            count, across_drop, count > 10000 ? 50 : 20, with_batch, plain.c_str());
    }
    return 0;
}
