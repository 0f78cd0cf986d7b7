#pragma once

#include "app/ui_thread.h"

#include <tcl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// The top-level window "." of an interpreter with Tk loaded, and its
// zero-delay call for other threads. Drops are readied on it next
// (prepare_drops), by whoever builds the window.
class TkRoot {
public:
    // Initialises Tcl and Tk in `interp` (which it does not own), as Tk's
    // own main does. Throws TclError when either fails, for example when
    // there is no display.
    explicit TkRoot(Tcl_Interp* interp);

    Tcl_Interp* interp() const { return interp_; }

    // Invokes a Tk command given word by word (see tcl_call).
    std::string call(const std::vector<std::string_view>& words) const;

    // Any thread: runs `work` on the UI thread as soon as it is idle.
    void post(std::function<void()> work) { ui_thread_.post(std::move(work)); }

    // Any thread: see UiThread::stop_posting.
    void stop_posting() { ui_thread_.stop_posting(); }

    // UI thread, after the event loop: see UiThread::close.
    void close() { ui_thread_.close(); }

private:
    Tcl_Interp* interp_;
    UiThread ui_thread_;
};

// A Tk widget of the root, known by its path name.
struct TkWidget {
    const TkRoot* root;
    std::string path;

    void configure(std::vector<std::string_view> options) const;
};

}  // namespace vorlo
