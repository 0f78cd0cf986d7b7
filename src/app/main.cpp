// Vorlo Video Cutter: drop videos on the window, get 15-minute 720p pieces.

#include "app/tcl_call.h"
#include "app/tk_root.h"
#include "app/video_processor.h"

#include <tk.h>

#include <cstdio>

namespace {

// Shaped like Tk's own main: interpreter, Tcl, Tk and tkdnd, the window,
// then the event loop until the window is closed.
[[noreturn]] void run_application(const char* argv0) {
    Tcl_FindExecutable(argv0);
    Tcl_Interp* interp = Tcl_CreateInterp();
    // Tk names the window's class after argv0, which desktop docks match
    // against the desktop entry's StartupWMClass.
    Tcl_SetVar2Ex(interp, "argv0", nullptr, Tcl_NewStringObj("vorlo-video-cutter", -1), TCL_GLOBAL_ONLY);
    try {
        vorlo::TkRoot root(interp);
        vorlo::VideoProcessorApp app(root);
        Tk_MainLoop();
        root.close();
        // Batch workers may still be converting: the process ends here, with
        // the window and the application still in place for them.
        Tcl_Exit(0);
    } catch (const vorlo::TclError& e) {
        std::fprintf(stderr, "vorlo-video-cutter: %s\n", e.what());
        Tcl_Exit(1);
    }
}

}  // namespace

int main(int /*argc*/, char** argv) { run_application(argv[0]); }
