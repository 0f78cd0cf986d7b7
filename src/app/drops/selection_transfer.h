#pragma once

#include <X11/Xlib.h>
#include <tcl.h>

#include <functional>
#include <string>

namespace vorlo {

// One drop's data, asked of the drag source and read as it comes, without
// waiting: the answer arrives as events that the drop target hands to
// take(). It may come late (a compositor's bridge answers once the Wayland
// program under it wrote the data), in parts (INCR, for a long list), or
// not at first: a request that fails is asked again a few times. When
// nothing comes for a while the transfer ends without data.
class SelectionTransfer {
public:
    // Called once, as the transfer's last act: with the data, or with why
    // there is none. The owner may destroy the transfer in it.
    using Ended = std::function<void(bool read, std::string data_or_reason)>;

    // Asks for `target` of the XdndSelection as it was at `time`, into a
    // window of the transfer's own, so that answers cannot be mistaken for
    // another transfer's.
    SelectionTransfer(Display* display, Atom target, Time time, Ended ended);
    ~SelectionTransfer();
    SelectionTransfer(const SelectionTransfer&) = delete;
    SelectionTransfer& operator=(const SelectionTransfer&) = delete;

    // Whether `event` belongs to this transfer (it may have ended it).
    bool take(const XEvent& event);

private:
    enum class Stage { asking, reading_answer, waiting_for_part, reading_part };

    void request();
    void on_answer(const XSelectionEvent& answer);
    void start_reading(Stage stage);
    void read_slice();
    void ask_again_or_end();
    void end(bool read, std::string data_or_reason);
    void wait_for(int milliseconds, Tcl_TimerProc* proc);
    static void on_silence(ClientData transfer);
    static void on_retry(ClientData transfer);
    static void on_next_slice(ClientData transfer);

    Display* display_;
    Window requestor_;
    Atom selection_;
    Atom property_;
    Atom incr_;
    Atom target_;
    Time time_;
    Ended ended_;
    Stage stage_ = Stage::asking;
    int requests_ = 0;
    long offset_ = 0;             // of the slice to read next, in 32-bit units
    std::size_t read_bytes_ = 0;  // of the property being read
    std::string data_;
    Tcl_TimerToken timer_ = nullptr;
};

}  // namespace vorlo
