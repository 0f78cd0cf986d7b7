#include "app/ui_thread.h"

#include "app/background_error.h"

namespace vorlo {
namespace {

// Tcl frees the event with ckfree; the closure is ours to delete.
struct PostedWork {
    Tcl_Event header;
    std::function<void()>* work;
};

// Posted work is served like a file event: only by loops that serve every
// kind. Tk's own waits for the window manager serve window events alone and
// hold back the rest of X's events until they return; a notice opened there
// could never be clicked, and a close never arrive. Left queued, the work
// keeps its place before anything posted after it.
int run_posted_work(Tcl_Event* event, int flags) {
    if (!(flags & TCL_FILE_EVENTS)) return 0;
    auto* posted = reinterpret_cast<PostedWork*>(event);
    try {
        (*posted->work)();
    } catch (const std::exception& e) {
        report_background_error(e.what());  // it must not unwind through Tcl
    }
    delete posted->work;
    return 1;
}

int discard_posted_work(Tcl_Event* event, ClientData /*unused*/) {
    if (event->proc != run_posted_work) return 0;
    delete reinterpret_cast<PostedWork*>(event)->work;
    return 1;
}

}  // namespace

UiThread::UiThread() : thread_(Tcl_GetCurrentThread()) {}

UiThread::~UiThread() { close(); }

void UiThread::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (closed_ || stopped_) return;
    auto* posted = static_cast<PostedWork*>(static_cast<void*>(ckalloc(sizeof(PostedWork))));
    posted->header.proc = run_posted_work;
    posted->header.nextPtr = nullptr;
    posted->work = new std::function<void()>(std::move(work));
    Tcl_ThreadQueueEvent(thread_, &posted->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(thread_);
}

void UiThread::stop_posting() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

void UiThread::close() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    Tcl_DeleteEvents(discard_posted_work, nullptr);
}

}  // namespace vorlo
