#pragma once

#include <tcl.h>

#include <functional>
#include <mutex>

namespace vorlo {

// The one way for other threads to reach the widgets: work is queued as a
// Tcl event for the UI thread and the thread is woken, with zero delay and
// no polling. Work posted by one thread runs in the order it was posted.
class UiThread {
public:
    UiThread();  // call on the UI thread
    ~UiThread();

    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Any thread. Does nothing once the UI thread has closed.
    void post(std::function<void()> work);

    // Any thread, when the program is about to end: later posts are dropped.
    void stop_posting();

    // UI thread, when its event loop has ended: later posts are dropped and
    // work still queued is discarded, so nothing reaches a dying interpreter.
    void close();

private:
    std::mutex mutex_;
    bool closed_ = false;
    bool stopped_ = false;
    Tcl_ThreadId thread_;
};

}  // namespace vorlo
