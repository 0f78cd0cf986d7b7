#include "selection_transfer.h"

#include <X11/Xatom.h>

#include <array>

namespace vorlo {
namespace {

// Seen under mutter: the first request fails at once, the next one right
// after it is answered. Later ones wait a little longer.
constexpr std::array<int, 3> retry_delays_ms = {50, 250, 1000};
// A drag source that says nothing for this long has gone, or never will.
constexpr int silence_ms = 10'000;
// A long list is read a slice at a time, with the event loop running
// between slices, so that a drop of 100,000 files never holds the window.
constexpr long slice_longs = 1L << 16;

// An unmapped window that hears of changes to its properties: the parts of
// a long answer are announced so.
Window requesting_window(Display* display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask, &attributes);
}

}  // namespace

SelectionTransfer::SelectionTransfer(Display* display, Atom target, Time time, Ended ended)
    : display_(display),
      requestor_(requesting_window(display)),
      selection_(XInternAtom(display, "XdndSelection", False)),
      property_(XInternAtom(display, "VORLO_DROPPED_LIST", False)),
      incr_(XInternAtom(display, "INCR", False)),
      target_(target),
      time_(time),
      ended_(std::move(ended)) {
    request();
}

SelectionTransfer::~SelectionTransfer() {
    if (timer_) Tcl_DeleteTimerHandler(timer_);
    XDestroyWindow(display_, requestor_);
    XFlush(display_);
}

void SelectionTransfer::request() {
    ++requests_;
    stage_ = Stage::asking;
    data_.clear();
    XDeleteProperty(display_, requestor_, property_);
    XConvertSelection(display_, selection_, target_, property_, requestor_, time_);
    XFlush(display_);
    wait_for(silence_ms, on_silence);
}

bool SelectionTransfer::take(const XEvent& event) {
    if (event.type == SelectionNotify && event.xselection.requestor == requestor_) {
        if (stage_ == Stage::asking) on_answer(event.xselection);
        return true;
    }
    if (event.type == PropertyNotify && event.xproperty.window == requestor_ &&
        event.xproperty.atom == property_) {
        if (stage_ == Stage::waiting_for_part && event.xproperty.state == PropertyNewValue)
            start_reading(Stage::reading_part);
        return true;
    }
    return false;
}

void SelectionTransfer::on_answer(const XSelectionEvent& answer) {
    if (answer.property == None) {
        ask_again_or_end();
        return;
    }
    start_reading(Stage::reading_answer);
}

void SelectionTransfer::start_reading(Stage stage) {
    stage_ = stage;
    offset_ = 0;
    read_bytes_ = 0;
    read_slice();
}

// Reads the next slice of the property; the event loop runs before the one
// after it.
void SelectionTransfer::read_slice() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display_, requestor_, property_, offset_, slice_longs, False,
                                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                      type != None;
    const std::size_t bytes = count * static_cast<std::size_t>(format == 32 ? sizeof(long) : format / 8);
    if (read && type != incr_ && data) data_.append(reinterpret_cast<const char*>(data), bytes);
    if (data) XFree(data);
    if (!read) {
        stage_ == Stage::reading_answer ? ask_again_or_end() : end(false, "its data broke off");
        return;
    }
    read_bytes_ += bytes;
    if (after > 0) {
        offset_ += static_cast<long>(bytes / 4);
        wait_for(0, on_next_slice);
        return;
    }
    // Deleting the property asks a source that answers in parts for the next.
    XDeleteProperty(display_, requestor_, property_);
    XFlush(display_);
    if (stage_ == Stage::reading_answer && type == incr_) {
        stage_ = Stage::waiting_for_part;
        wait_for(silence_ms, on_silence);
    } else if (stage_ == Stage::reading_part && read_bytes_ > 0) {
        stage_ = Stage::waiting_for_part;
        wait_for(silence_ms, on_silence);
    } else {
        end(true, std::move(data_));  // the whole answer, or the empty part that ends the parts
    }
}

void SelectionTransfer::ask_again_or_end() {
    const auto retry = static_cast<std::size_t>(requests_ - 1);
    if (retry >= retry_delays_ms.size()) {
        end(false, "the program they came from did not hand them over");
        return;
    }
    wait_for(retry_delays_ms[retry], on_retry);
}

void SelectionTransfer::end(bool read, std::string data_or_reason) {
    if (timer_) Tcl_DeleteTimerHandler(timer_);
    timer_ = nullptr;
    const Ended ended = std::move(ended_);
    ended(read, std::move(data_or_reason));  // may destroy this transfer
}

void SelectionTransfer::wait_for(int milliseconds, Tcl_TimerProc* proc) {
    if (timer_) Tcl_DeleteTimerHandler(timer_);
    timer_ = Tcl_CreateTimerHandler(milliseconds, proc, this);
}

void SelectionTransfer::on_silence(ClientData transfer) {
    auto* self = static_cast<SelectionTransfer*>(transfer);
    self->timer_ = nullptr;
    self->end(false, "the program they came from stopped answering");
}

void SelectionTransfer::on_retry(ClientData transfer) {
    auto* self = static_cast<SelectionTransfer*>(transfer);
    self->timer_ = nullptr;
    self->request();
}

void SelectionTransfer::on_next_slice(ClientData transfer) {
    auto* self = static_cast<SelectionTransfer*>(transfer);
    self->timer_ = nullptr;
    self->read_slice();
}

}  // namespace vorlo
