#include "support/tk_session.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorlo {
namespace {

// Tk waits for the window manager's answer to a change of geometry in a loop
// that serves window events only and holds back the rest of X's events: a
// notice opened there could never be clicked. Posted work waits for a loop
// that serves everything, and keeps its order.
TEST(UiThread, PostedWorkWaitsWhileTkWaitsForTheWindowManager) {
    test::TkSession tk;
    tk.eval("wm geometry . 300x200; update; set ::in_wait 0; set ::ran {}");
    for (const char* name : {"first", "second"}) {
        std::thread([&, name] {
            tk.root().post([&, name] { tk.eval(std::string("lappend ::ran ") + name + " $::in_wait"); });
        }).join();
    }

    tk.eval("set ::in_wait 1; wm geometry . 500x300; update idletasks; set ::in_wait 0");
    EXPECT_EQ(tk.eval("set ::ran"), "") << "posted work ran inside Tk's restricted wait";
    tk.pump_until([&] { return tk.eval("llength $::ran") == "4"; }, std::chrono::seconds(5));
    EXPECT_EQ(tk.eval("set ::ran"), "first 0 second 0");
}

}  // namespace
}  // namespace vorlo
