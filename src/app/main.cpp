// Vorlo Video Cutter: drop videos on the window, get 15-minute 720p pieces.

#include "app/command_line.h"
#include "app/drop_target.h"
#include "app/ending_signals.h"
#include "app/instance_channel.h"
#include "app/platform.h"
#include "app/tcl_call.h"
#include "app/startup_notice.h"
#include "app/tk_root.h"
#include "app/video_processor.h"

#include <tk.h>

#include <cstdio>
#include <cstdlib>

namespace {

// What must be closed before the process ends.
struct Ending {
    vorlo::InstanceListener& later_starts;
    vorlo::TkRoot& root;
    vorlo::VideoProcessorApp& app;
};

// Batch workers may still be converting, and may be reporting their last
// state through Tcl at this very moment: the process ends without
// finalizing Tcl under them. Their converters go on to finish the pieces.
[[noreturn]] void end_program(const Ending& ending) {
    ending.later_starts.close();
    ending.root.close();
    std::fflush(nullptr);
    std::_Exit(0);
}

// A notice's dialog runs an event loop of its own, which would keep
// Tk_MainLoop from ever returning if the window were closed under it: the
// program ends once Tk is idle after its window has gone, in whichever
// loop that happens.
// A closing window takes no more files: the channel closes at once, so that
// a later start meanwhile opens a window of its own instead of handing its
// files to one that is going; what it took and still gathered starts now.
void end_after_main_window(ClientData ending, XEvent* event) {
    if (event->type != DestroyNotify) return;
    static_cast<Ending*>(ending)->later_starts.close();
    static_cast<Ending*>(ending)->app.take_handed_over_files();
    Tcl_DoWhenIdle([](ClientData data) { end_program(*static_cast<const Ending*>(data)); }, ending);
}

// Shaped like Tk's own main: interpreter, Tcl and Tk, drops, the window,
// then the event loop until the window is closed. Files given on the
// command line are the first batch.
[[noreturn]] void run_application(const char* argv0, const vorlo::OpenRequest& start,
                                  vorlo::EndingSignals& signals) {
    Tcl_FindExecutable(argv0);
    Tcl_Interp* interp = Tcl_CreateInterp();
    // Tk names the window's class after argv0, which desktop docks match
    // against the desktop entry's StartupWMClass.
    Tcl_SetVar2Ex(interp, "argv0", nullptr, Tcl_NewStringObj("vorlo-video-cutter", -1), TCL_GLOBAL_ONLY);
    try {
        vorlo::TkRoot root(interp);
        vorlo::prepare_drops(interp);
        // Claimed before the window shows (registering the drop area maps
        // it), so that a later start that can see the window reaches it.
        vorlo::InstanceListener later_starts;
        // Before the window maps: the launcher's busy cursor ends when it has.
        const vorlo::StartupNotice startup(root, start.startup_id);
        vorlo::VideoProcessorApp app(root);
        later_starts.serve(root, [&app, &startup](const vorlo::OpenRequest& later) {
            startup.bring_forward(later.startup_id);
            app.open_files(later.paths);
        });
        // A signal (a logout, a shutdown) ends the program with no notice on
        // the way: each conversion stops and keeps the pieces it finished,
        // and its drop what it had yet to do, for the next start.
        signals.on_signal([&] {
            root.stop_posting();
            app.end_conversions();
            later_starts.remove_address();
        });
        Ending ending{later_starts, root, app};
        Tk_CreateEventHandler(Tk_MainWindow(interp), StructureNotifyMask, end_after_main_window, &ending);
        if (!start.paths.empty()) app.open_files(start.paths);
        Tk_MainLoop();
        end_program(ending);
    } catch (const vorlo::TclError& e) {
        std::fprintf(stderr, "vorlo-video-cutter: %s\n", e.what());
        Tcl_Exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    using Action = vorlo::CommandLine::Action;
    const vorlo::CommandLine command = vorlo::read_command_line(vorlo::platform::program_arguments(argc, argv));
    switch (command.action) {
        case Action::help:
            std::fputs(vorlo::usage_text().c_str(), stdout);
            return 0;
        case Action::version:
            std::fputs(vorlo::version_text().c_str(), stdout);
            return 0;
        case Action::misuse:
            std::fputs(vorlo::misuse_text(command.misuse).c_str(), stderr);
            return 2;
        case Action::open:
            break;
    }
    // Out of the environment before any thread starts, and before any child
    // could take this launch for its own.
    const vorlo::OpenRequest start{command.files, vorlo::take_startup_id()};
    vorlo::EndingSignals signals;  // before any other thread starts
    // A window of the program already open takes the files as a new batch,
    // and comes forward for this launch.
    if (!start.paths.empty() && vorlo::hand_to_open_window(start)) return 0;
    run_application(argv[0], start, signals);
}
