#pragma once

#include "app/tk_root.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vorlo::test {

// A fresh interpreter with Tk loaded and drops readied on the test's display, as
// the program sets it up, torn down at the end of the test.
class TkSession {
public:
    TkSession();
    ~TkSession();

    TkRoot& root() { return *root_; }

    // Evaluates a script of the test's own in the session's interpreter.
    std::string eval(const std::string& script);

    // Runs the event loop until `done` holds; false if the limit passed first.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

    // Replaces tk_messageBox, so that every box is recorded in the list
    // ::notices as {icon title message} and "clicked" after `open_for`
    // while the event loop runs on, as a real box runs it. The most boxes
    // open at once are counted in ::most_open.
    void record_notices(std::chrono::milliseconds open_for = std::chrono::milliseconds(0));

    // Records every configure of the status line in the list ::status_log
    // as {text colour}.
    void record_status_changes(const std::string& status_path);

private:
    Tcl_Interp* interp_;
    std::unique_ptr<TkRoot> root_;
};

}  // namespace vorlo::test
