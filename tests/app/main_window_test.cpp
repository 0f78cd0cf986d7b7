/*
 * Builds the program's window in a live Tk session and reads it back through Tcl commands, as
 * text. Each test creates the session first and then the app on its root, handing it a function
 * that supplies the converter's path, so that no converter has to be installed. Where sizes
 * matter, an update lets Tk finish its layout before they are read. The declaration for dropped
 * files is read through Xlib instead, from the wrapper window around the main one.
 */
#include "app/video_processor.h"
#include "support/temp_dir.h"
#include "support/tk_session.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <tk.h>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// A shell is present and executable on the systems this runs on, so the start-up check passes and
// the status line reads "System Ready".
std::string fixed_engine() { return "/bin/sh"; }

// The XDND version that the window declares to drag sources (on the
// wrapper, which they see), or 0.
long xdnd_version_declared(const TkRoot& root) {
    const Tk_Window main = Tk_MainWindow(root.interp());
    Display* display = Tk_Display(main);
    Window top = 0, wrapper = 0, *children = nullptr;
    unsigned count = 0;
    // Only the parent is wanted here, which is the wrapper. Xlib allocates the list of children as
    // well, and the caller has to free it.
    if (!XQueryTree(display, Tk_WindowId(main), &top, &wrapper, &children, &count)) return 0;
    if (children) XFree(children);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, wrapper, XInternAtom(display, "XdndAware", False), 0, 1, False, XA_ATOM, &type,
                       &format, &items, &after, &data);
    // Xlib returns 32-bit property items as C longs, even where a long has 64 bits, so the cast
    // must be to long. If the property is absent or of another type, items is 0 and data is not
    // read.
    const long version = items == 1 ? *reinterpret_cast<const long*>(data) : 0;
    if (data) XFree(data);
    return version;
}

TEST(MainWindow, IsBuiltAsDescribed) {
    test::TkSession tk;
    VideoProcessorApp app(tk.root(), fixed_engine);
    tk.eval("update");

    EXPECT_EQ(tk.eval("wm title ."), "Vorlo Video Cutter (720p + 15min)");
    // Tk answers in the form WIDTHxHEIGHT+X+Y. The split drops the position, which the window
    // manager may choose.
    EXPECT_EQ(tk.eval("lindex [split [wm geometry .] +] 0"), "600x400");
    EXPECT_EQ(tk.eval("wm resizable ."), "1 1");
    EXPECT_EQ(tk.eval("pack slaves ."), ".drop_area .status_line");

    EXPECT_EQ(tk.eval(".drop_area cget -text"),
              "Drag & Drop Video Here\n(Auto-converts to 720p & Splits into 15 min chunks)");
    // winfo rgb turns any spelling of a colour into the same three numbers, so the test does not
    // depend on how the app wrote it.
    EXPECT_EQ(tk.eval("winfo rgb . [.drop_area cget -bg]"), tk.eval("winfo rgb . #D3D3D3"));
    EXPECT_EQ(tk.eval(".drop_area cget -font"), "Arial 14");
    EXPECT_EQ(tk.eval(".drop_area cget -justify"), "center");
    EXPECT_EQ(tk.eval(".drop_area cget -anchor"), "center");
    // A label made without options shows Tk's default text colour. It is never packed, so it does
    // not disturb the layout.
    EXPECT_EQ(tk.eval(".drop_area cget -fg"), tk.eval("label .plain; .plain cget -fg"));
    EXPECT_EQ(tk.eval("pack info .drop_area"),
              "-in . -anchor center -expand 1 -fill both -ipadx 0 -ipady 0 -padx 20 -pady 20 -side top");
    EXPECT_EQ(xdnd_version_declared(tk.root()), 5);

    EXPECT_EQ(tk.eval(".status_line cget -text"), "System Ready");
    EXPECT_EQ(tk.eval("winfo rgb . [.status_line cget -fg]"), tk.eval("winfo rgb . #008000"));
    EXPECT_EQ(tk.eval(".status_line cget -bd"), "1");
    EXPECT_EQ(tk.eval(".status_line cget -relief"), "sunken");
    EXPECT_EQ(tk.eval(".status_line cget -anchor"), "w");
    EXPECT_EQ(tk.eval("pack info .status_line"),
              "-in . -anchor center -expand 0 -fill x -ipadx 0 -ipady 0 -padx 0 -pady 0 -side bottom");
}

TEST(MainWindow, ResizingGrowsTheDropAreaAndKeepsTheStatusLineOneLineHigh) {
    test::TkSession tk;
    VideoProcessorApp app(tk.root(), fixed_engine);
    tk.eval("update");
    // The height of the line depends on the fonts installed, so it is measured before the change
    // and not written down as a number.
    const std::string status_height = tk.eval("winfo height .status_line");
    const int drop_height = std::stoi(tk.eval("winfo height .drop_area"));

    tk.eval("wm geometry . 900x700; update");
    EXPECT_EQ(tk.eval("winfo height .status_line"), status_height);
    EXPECT_EQ(tk.eval("winfo width .status_line"), "900");
    // The drop area has 20 pixels of padding on each side: 900 - 2 * 20 = 860.
    EXPECT_EQ(tk.eval("winfo width .drop_area"), "860");
    // The window grows from 400 to 700 pixels in height, and all 300 go to the drop area because
    // it alone is packed to expand.
    EXPECT_EQ(std::stoi(tk.eval("winfo height .drop_area")), drop_height + 300);
}

TEST(MainWindow, StartUpShowsWhetherTheEngineIsAvailable) {
    test::TempDir dir;
    const fs::path plain = dir.path() / "plain", ready = dir.path() / "ready";
    test::write_script(plain, "exit 0");
    test::write_script(ready, "exit 0");
    fs::permissions(
        plain, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // Taken before any app starts, so that the end of the test can show that a file which was
    // already executable kept its whole mode.
    const auto ready_mode = fs::status(ready).permissions();

    struct Case {
        std::string what;
        VideoProcessorApp::EngineLocator locator;
        std::optional<std::string> engine;
        std::string status;
        std::string colour;
    };
    const Case cases[] = {
        {"execute bit added", [&] { return plain.string(); }, plain.string(), "System Ready", "#008000"},
        {"already executable", [&] { return ready.string(); }, ready.string(), "System Ready", "#008000"},
        {"locator fails", []() -> std::string { throw std::runtime_error("no converter here"); }, std::nullopt,
         "Error: Engine not found (no converter here)", "#FF0000"},
        {"path to nothing", [&] { return dir / "nothing"; }, std::nullopt,
         "Error: Engine not found (" + (dir / "nothing") + ": No such file or directory)", "#FF0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new session and window, so the status read below comes from this start
        // alone. The app is declared after the session and is therefore destroyed before it.
        test::TkSession tk;
        VideoProcessorApp app(tk.root(), c.locator);
        // A locator that throws must not stop the constructor: the path stays empty, the reason
        // goes to the status line and the drop area is still built.
        EXPECT_EQ(app.ffmpeg_path, c.engine);
        EXPECT_EQ(tk.eval(".status_line cget -text"), c.status);
        EXPECT_EQ(tk.eval("winfo rgb . [.status_line cget -fg]"), tk.eval("winfo rgb . " + c.colour));
        EXPECT_EQ(tk.eval("winfo exists .drop_area"), "1");
    }
    EXPECT_EQ(fs::status(plain).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(fs::status(ready).permissions(), ready_mode);
}

}  // namespace
}  // namespace vorlo
