#pragma once

#include <memory>
#include <string>

namespace vorlo {

// Keeps the computer from sleeping for as long as it lives, for a process
// without a window: logind's sleep inhibitor on Linux, a power request on
// Windows. Asked on a thread of its own on Linux, so that a bus that does
// not answer holds nothing up; one that has not answered in five seconds is
// given up on. Nothing is said when nobody takes the request: the window,
// if any, has said so.
class SleepInhibitor {
public:
    // `why`: "Converting talk.mkv", for whoever asks what keeps it awake.
    explicit SleepInhibitor(const std::string& why);
    ~SleepInhibitor();

    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    static constexpr const char* who = "Vorlo Video Cutter";

private:
    class Held;
    std::unique_ptr<Held> held_;
};

}  // namespace vorlo
