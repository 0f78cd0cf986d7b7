// logind's Inhibit on the system bus: the inhibitor lasts while its
// descriptor is open. The thread that asks waits on the bus and on a
// descriptor of its own that says when to stop, never on the bus alone.

#include "system/sleep_inhibitor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vorlo {

class SleepInhibitor::Held {
public:
    explicit Held(const std::string& why) : stop_(eventfd(0, EFD_CLOEXEC)), asker_([this, why] { ask(why); }) {}
    ~Held() {
        if (stop_ >= 0) eventfd_write(stop_, 1);
        asker_.join();
        if (inhibitor_ >= 0) close(inhibitor_);
        if (stop_ >= 0) close(stop_);
    }

private:
    void ask(const std::string& why) {
        sd_bus* bus = nullptr;
        if (stop_ < 0 || sd_bus_open_system(&bus) < 0) return;
        sd_bus_slot* call = nullptr;
        if (sd_bus_call_method_async(bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "Inhibit", on_answer, this, "ssss",
                                     "sleep:idle", who, why.c_str(), "block") >= 0) {
            wait_for_answer(bus);
        }
        sd_bus_slot_unref(call);
        sd_bus_close_unref(bus);
    }

    void wait_for_answer(sd_bus* bus) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!answered_) {
            int processed = 0;
            while (!answered_ && (processed = sd_bus_process(bus, nullptr)) > 0) {
            }
            if (answered_ || processed < 0) return;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            pollfd watched[] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                                {stop_, POLLIN, 0}};
            if (poll(watched, 2, static_cast<int>(left.count())) < 0 || watched[1].revents) return;
        }
    }

    static int on_answer(sd_bus_message* answer, void* data, sd_bus_error*) {
        auto& held = *static_cast<Held*>(data);
        held.answered_ = true;
        int fd = -1;
        if (!sd_bus_message_is_method_error(answer, nullptr) && sd_bus_message_read(answer, "h", &fd) >= 0) {
            held.inhibitor_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        }
        return 0;
    }

    const int stop_;
    bool answered_ = false;  // the asker's own
    int inhibitor_ = -1;     // written by the asker, read after it ended
    std::thread asker_;
};

SleepInhibitor::SleepInhibitor(const std::string& why) : held_(std::make_unique<Held>(why)) {}
SleepInhibitor::~SleepInhibitor() = default;

}  // namespace vorlo
