// The taskbar button shows the progress (ITaskbarList3): normal while
// converting, the error state for a moment after a file failed, none once
// nothing converts.

#include "app/taskbar_progress.h"

#include "app/background_error.h"
#include "app/taskbar_api.h"

#include <tcl.h>

#include <cmath>

namespace vorlo {
namespace {

constexpr ULONGLONG steps = 1000;
constexpr int error_shown_ms = 2000;

}  // namespace

class TaskbarProgress::Shower {
public:
    explicit Shower(const TkRoot& root) : root_(root) {}
    ~Shower() {
        if (error_shown_) Tcl_DeleteTimerHandler(error_shown_);
    }

    void show(double done) {
        if (!error_shown_) state(TBPF_NORMAL);
        check(taskbar_api().set_progress_value(frame(), static_cast<ULONGLONG>(std::lround(done * steps)), steps));
    }

    void file_failed() {
        if (error_shown_) Tcl_DeleteTimerHandler(error_shown_);
        state(TBPF_ERROR);
        error_shown_ = Tcl_CreateTimerHandler(error_shown_ms, on_error_shown, this);
    }

    void hide() {
        if (error_shown_) Tcl_DeleteTimerHandler(error_shown_);
        error_shown_ = nullptr;
        state(TBPF_NOPROGRESS);
    }

private:
    static void on_error_shown(ClientData data) {
        auto& shower = *static_cast<Shower*>(data);
        shower.error_shown_ = nullptr;
        if (shower.shown_ != TBPF_NOPROGRESS) shower.state(TBPF_NORMAL);
    }

    void state(TBPFLAG state) {
        if (state == shown_ && state != TBPF_ERROR) return;
        shown_ = state;
        check(taskbar_api().set_progress_state(frame(), state));
    }

    HWND frame() {
        if (!frame_) frame_ = main_frame(root_);
        return frame_;
    }

    // Said once: a taskbar that cannot show progress is no reason to stop.
    void check(HRESULT result) {
        if (SUCCEEDED(result) || told_) return;
        told_ = true;
        report_background_error("the taskbar button cannot show the progress");
    }

    const TkRoot& root_;
    HWND frame_ = nullptr;
    TBPFLAG shown_ = TBPF_NOPROGRESS;
    Tcl_TimerToken error_shown_ = nullptr;
    bool told_ = false;
};

TaskbarProgress::TaskbarProgress(const TkRoot& root) : shower_(std::make_unique<Shower>(root)) {}
TaskbarProgress::~TaskbarProgress() = default;

// The taskbar button has no place for a count.
void TaskbarProgress::show(double done, std::size_t /*files_left*/) { shower_->show(done); }
void TaskbarProgress::file_failed() { shower_->file_failed(); }
void TaskbarProgress::hide() { shower_->hide(); }

}  // namespace vorlo
