#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vorlo {

// Keeps the computer from sleeping while conversions run: on Linux an
// inhibitor from logind, else from the desktop portal, else from the
// screen saver, asked on the event loop without waiting for an answer; on
// Windows a power request, which `powercfg /requests` shows with its
// reason. One implementation file per platform. UI thread only.
class KeepAwake {
public:
    // `unheld` is called the first time nothing would keep the computer
    // awake while it is wanted, and may be called again later (on Linux
    // each time a request finds nobody); standard error is told once.
    explicit KeepAwake(std::function<void()> unheld);
    ~KeepAwake();

    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // Held from now on, with `reason` ("Converting talk.mkv (2 of 5)") for
    // whoever asks what keeps the computer awake; called again as the
    // reason changes, and as often as wanted. On Linux the new reason is
    // asked for, and the same one again where what held it went with its
    // bus; on Windows the first request holds.
    void hold(const std::string& reason);
    // Released: the computer may sleep again.
    void release();

    // What the user is told when nothing keeps the computer awake.
    static constexpr const char* unheld_text = "This computer may go to sleep while converting";

private:
    class Holder;
    std::unique_ptr<Holder> holder_;
};

}  // namespace vorlo
