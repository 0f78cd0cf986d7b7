// The launcher entry signal: whoever shows the program's entry (Plasma's
// task manager, the common docks) listens for it on the session bus and
// shows the progress and the count on the entry of our desktop file.

#include "app/taskbar_progress.h"

#include "bus_connection.h"

#include <chrono>
#include <cstdint>

namespace vorlo {
namespace {

constexpr const char* entry_uri = "application://vorlo-video-cutter.desktop";
constexpr const char* entry_path = "/com/canonical/unity/launcherentry/vorlo_video_cutter";
// At most a few signals a second, however often a row redraws.
constexpr std::chrono::milliseconds least_gap{250};

}  // namespace

class TaskbarProgress::Shower {
public:
    ~Shower() {
        if (due_) Tcl_DeleteTimerHandler(due_);
    }

    void show(double done, std::size_t files_left) {
        newest_ = {true, done, files_left};
        if (due_) return;  // the newest goes out then
        const auto since = Clock::now() - sent_at_;
        if (since >= least_gap) return send();
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(least_gap - since);
        due_ = Tcl_CreateTimerHandler(static_cast<int>(wait.count()) + 1, on_due, this);
    }

    // What waited to go out goes first: the last state always shows.
    void hide() {
        if (due_) {
            Tcl_DeleteTimerHandler(due_);
            due_ = nullptr;
            send();
        }
        if (!newest_.visible) return;
        newest_ = {};
        send();
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Shown {
        bool visible = false;
        double done = 0;
        std::size_t files_left = 0;
    };

    static void on_due(ClientData data) {
        auto& shower = *static_cast<Shower*>(data);
        shower.due_ = nullptr;
        shower.send();
    }

    // Sent without waiting: a signal has no answer, and one that finds no
    // listener (or no bus at all) is simply lost. A bus that went away is
    // looked for again, so that the entry shows the progress once it is back.
    void send() {
        sent_at_ = Clock::now();
        if (bus_ && bus_->broken()) bus_.reset();
        if (!bus_) bus_ = BusConnection::open(BusConnection::Bus::session);
        if (!bus_) return;
        sd_bus_message* signal = nullptr;
        const bool made =
            sd_bus_message_new_signal(bus_->get(), &signal, entry_path, "com.canonical.Unity.LauncherEntry",
                                      "Update") >= 0 &&
            sd_bus_message_append(signal, "s", entry_uri) >= 0 &&
            sd_bus_message_append(signal, "a{sv}", 4, "progress", "d", newest_.done, "progress-visible", "b",
                                  static_cast<int>(newest_.visible), "count", "x",
                                  static_cast<std::int64_t>(newest_.files_left), "count-visible", "b",
                                  static_cast<int>(newest_.visible && newest_.files_left > 0)) >= 0 &&
            sd_bus_send(bus_->get(), signal, nullptr) >= 0;
        sd_bus_message_unref(signal);
        if (made) bus_->serve();
    }

    std::unique_ptr<BusConnection> bus_;
    Shown newest_;
    Clock::time_point sent_at_{};
    Tcl_TimerToken due_ = nullptr;
};

TaskbarProgress::TaskbarProgress(const TkRoot&) : shower_(std::make_unique<Shower>()) {}
TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::show(double done, std::size_t files_left) { shower_->show(done, files_left); }
void TaskbarProgress::file_failed() {}
void TaskbarProgress::hide() { shower_->hide(); }

}  // namespace vorlo
