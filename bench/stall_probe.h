#pragma once

#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vorlo::bench {

// A timer every 10 ms on the event loop; how late each one fires is a
// stall of the loop.
class StallProbe {
public:
    StallProbe() { arm(); }
    ~StallProbe() { Tcl_DeleteTimerHandler(timer_); }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // The stalls so far in milliseconds, shortest first.
    std::vector<double> sorted_ms() const {
        std::vector<double> late = late_ms_;
        std::sort(late.begin(), late.end());
        return late;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int tick_ms = 10;

    static void fire(ClientData data) {
        auto* probe = static_cast<StallProbe*>(data);
        probe->late_ms_.push_back(
            std::max(0.0, std::chrono::duration<double, std::milli>(Clock::now() - probe->due_).count()));
        probe->arm();
    }
    void arm() {
        due_ = Clock::now() + std::chrono::milliseconds(tick_ms);
        timer_ = Tcl_CreateTimerHandler(tick_ms, fire, this);
    }

    Clock::time_point due_;
    Tcl_TimerToken timer_ = nullptr;
    std::vector<double> late_ms_;
};

}  // namespace vorlo::bench
