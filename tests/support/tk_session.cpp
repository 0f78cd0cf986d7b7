/*
 * Runs Tk inside the test process: scripts go in through eval, and pump_until lets events run. The
 * two recorders replace Tcl commands, so that what the tested code shows lands in global lists
 * that eval can read back.
 */
#include "support/tk_session.h"

#include "app/drop_target.h"

#include <cstdlib>
#include <stdexcept>

namespace vorlo::test {

TkSession::TkSession() {
    // A window made by a test asks no message bus of the system's, in
    // this test process only.
    for (const char* bus : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
        setenv(bus, "unix:path=/nonexistent", 1);
    }
    // Tcl wants this call before the first interpreter is created.
    Tcl_FindExecutable(nullptr);
    interp_ = Tcl_CreateInterp();
    root_ = std::make_unique<TkRoot>(interp_);
    prepare_drops(interp_);
}

TkSession::~TkSession() {
    // The root goes while its interpreter still exists; left to the member's own destruction, it
    // would outlive it.
    root_.reset();
    Tcl_Eval(interp_, "destroy .");
    Tcl_DeleteInterp(interp_);
}

std::string TkSession::eval(const std::string& script) {
    if (Tcl_Eval(interp_, script.c_str()) != TCL_OK) {
        throw std::runtime_error(script + ": " + Tcl_GetStringResult(interp_));
    }
    return Tcl_GetStringResult(interp_);
}

// `done` is checked before the deadline, so a condition that already holds succeeds even with a
// limit of zero.
bool TkSession::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // A short timer bounds each wait, so the deadline is checked.
        Tcl_TimerToken tick = Tcl_CreateTimerHandler(
            20, [](ClientData) {}, nullptr);
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
        Tcl_DeleteTimerHandler(tick);
    }
    return true;
}

void TkSession::record_notices(std::chrono::milliseconds open_for) {
    eval("set ::notices {}; set ::open_boxes 0; set ::most_open 0; set ::open_for " +
         std::to_string(open_for.count()));
    // Each box waits on a variable of its own, ::clicked1, then ::clicked2, so a second box opened
    // during the first one's wait makes ::most_open 2. With open_for 0 it returns ok without
    // running events.
    eval(R"(
        proc tk_messageBox {args} {
            array set o $args
            lappend ::notices [list $o(-icon) $o(-title) $o(-message)]
            incr ::open_boxes
            set ::most_open [expr {max($::most_open, $::open_boxes)}]
            if {$::open_for > 0} {
                set clicked ::clicked[llength $::notices]
                after $::open_for [list set $clicked 1]
                vwait $clicked
            }
            incr ::open_boxes -1
            return ok
        })");
}

// The widget's command is renamed and a proc under its old name logs, then forwards. Each
// configure must give both -text and -fg, as reading a missing array element is a Tcl error.
void TkSession::record_status_changes(const std::string& status_path) {
    eval("set ::status_log {}; rename " + status_path + " ::recorded_status");
    eval("proc " + status_path + R"( {args} {
            if {[lindex $args 0] eq "configure"} {
                array set o [lrange $args 1 end]
                lappend ::status_log [list $o(-text) $o(-fg)]
            }
            ::recorded_status {*}$args
        })");
}

}  // namespace vorlo::test
