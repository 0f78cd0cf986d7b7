// The window under wine at the density that wine's LogPixels gives it (the
// suite runs this at 96, 144 and 192 DPI, with VORLO_TEST_SCREEN_SCALE set
// to the step the window must take): its size follows, and every label and
// button is given the width and height it asks for.

#include "app/drop_target.h"
#include "app/tk_root.h"
#include "app/video_processor.h"
#include "system/utf8_path.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace vorlo {
namespace {

std::string eval(Tcl_Interp* interp, const std::string& script) {
    if (Tcl_Eval(interp, script.c_str()) != TCL_OK) throw std::runtime_error(Tcl_GetStringResult(interp));
    return Tcl_GetStringResult(interp);
}

TEST(WindowsWindow, NothingIsCutAtThisScreensDensity) {
    const char* given_scale = std::getenv("VORLO_TEST_SCREEN_SCALE");
    const double scale = given_scale ? std::stod(given_scale) : 1.0;
    test::TempFolder dir;
    std::filesystem::copy_file(path_from_utf8(STAND_IN), path_from_utf8(dir / "ffmpeg.exe"));
    std::ofstream(path_from_utf8(dir / "slow Vorlesung Mathematik 2024-11-03.mkv")) << "video";

    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    {
        // The inner block destroys the app, then the root, before the interpreter they use is
        // deleted.
        TkRoot root(interp);
        prepare_drops(interp);
        VideoProcessorApp app(root, [&] { return dir / "ffmpeg.exe"; }, [] { return std::string(VORLO_GUARD); });
        app.open_files({dir / "slow Vorlesung Mathematik 2024-11-03.mkv"});
        // TCL_DONT_WAIT returns at once when nothing is pending, so the deadline is still checked
        // while idle.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (std::chrono::steady_clock::now() < deadline) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
        eval(interp, "update");

        // A scale of 1.5 expects 900 by 600.
        EXPECT_EQ(eval(interp, "winfo width ."), std::to_string(std::lround(600 * scale)));
        EXPECT_EQ(eval(interp, "winfo height ."), std::to_string(std::lround(400 * scale)));
        ASSERT_EQ(eval(interp, "winfo exists .batch1.name"), "1") << "no row to look at";
        // Walks the widget tree recursively. Unmapped widgets are skipped, as their size isn't
        // laid out yet; {*} flattens each child's list, so no cuts at all gives an empty string.
        const std::string cut = eval(interp,
                                     "proc cut {top} {\n"
                                     "    set cut {}\n"
                                     "    foreach w [winfo children $top] {\n"
                                     "        if {[winfo class $w] in {Label Button TLabel TButton} && [winfo ismapped $w] &&\n"
                                     "            ([winfo reqwidth $w] > [winfo width $w] || [winfo reqheight $w] > [winfo height $w])} {\n"
                                     "            lappend cut [list $w [winfo reqwidth $w] [winfo width $w]]\n"
                                     "        }\n"
                                     "        lappend cut {*}[cut $w]\n"
                                     "    }\n"
                                     "    return $cut\n"
                                     "}\n"
                                     "cut .");
        EXPECT_EQ(cut, "") << "asked for more than given, at " << eval(interp, "tk scaling") << " pixels a point";
        Tcl_Eval(interp, "destroy .");
    }
    Tcl_DeleteInterp(interp);
}

}  // namespace
}  // namespace vorlo
