#include "bus_connection.h"

#include <poll.h>
#include <time.h>

#include <cstdint>

namespace vorlo {

std::unique_ptr<BusConnection> BusConnection::open(Bus bus) {
    sd_bus* connection = nullptr;
    const int r = bus == Bus::system ? sd_bus_open_system(&connection) : sd_bus_open_user(&connection);
    if (r < 0) return nullptr;
    sd_bus_set_method_call_timeout(connection, call_timeout_usec);
    return std::unique_ptr<BusConnection>(new BusConnection(connection));
}

BusConnection::BusConnection(sd_bus* bus) : bus_(bus), fd_(sd_bus_get_fd(bus)) { serve(); }

// Closed without flushing: a bus that does not answer holds nothing up, and
// what this connection held goes with it.
BusConnection::~BusConnection() {
    if (timer_) Tcl_DeleteTimerHandler(timer_);
    if (fd_ >= 0) Tcl_DeleteFileHandler(fd_);
    sd_bus_close_unref(bus_);
}

void BusConnection::serve() {
    if (broken_ || fd_ < 0) return;
    const int events = sd_bus_get_events(bus_);
    Tcl_CreateFileHandler(fd_, TCL_READABLE | ((events > 0 && (events & POLLOUT)) ? TCL_WRITABLE : 0), on_ready,
                          this);
    if (timer_) Tcl_DeleteTimerHandler(timer_);
    timer_ = nullptr;
    std::uint64_t due = 0;
    if (sd_bus_get_timeout(bus_, &due) < 0 || due == UINT64_MAX) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t now_usec = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    const std::uint64_t wait_ms = due > now_usec ? (due - now_usec) / 1000 + 1 : 0;
    timer_ = Tcl_CreateTimerHandler(static_cast<int>(wait_ms), on_timeout, this);
}

void BusConnection::on_ready(ClientData data, int) { static_cast<BusConnection*>(data)->process(); }

void BusConnection::on_timeout(ClientData data) {
    auto* connection = static_cast<BusConnection*>(data);
    connection->timer_ = nullptr;
    connection->process();
}

// Handles all that has arrived (answers, signals, time-outs), then watches
// again. A connection that broke (the bus went away) is watched no more;
// its pending calls have been answered with an error.
void BusConnection::process() {
    int r = 0;
    while ((r = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (r < 0) {
        broken_ = true;
        Tcl_DeleteFileHandler(fd_);
        return;
    }
    serve();
}

}  // namespace vorlo
