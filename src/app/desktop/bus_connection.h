#pragma once

#include <systemd/sd-bus.h>
#include <tcl.h>

#include <memory>

namespace vorlo {

// A D-Bus connection served by Tcl's event loop: its descriptor is a file
// event and its next time-out a timer, so that calls go out and answers
// come in while the window goes on; nothing here ever waits for the bus.
// UI thread only.
class BusConnection {
public:
    enum class Bus { system, session };

    // The connection, or none where there is no such bus (a bare X session,
    // a container). Calls on it time out after `call_timeout_usec`.
    static std::unique_ptr<BusConnection> open(Bus bus);
    ~BusConnection();

    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    sd_bus* get() const { return bus_; }

    // The bus went away: what was asked on it is answered with errors, what
    // it held for us has gone, and a connection opened anew may find it
    // back.
    bool broken() const { return broken_; }

    // After queuing a call: watches for what the connection now waits for.
    void serve();

    static constexpr std::uint64_t call_timeout_usec = 5'000'000;

private:
    explicit BusConnection(sd_bus* bus);
    static void on_ready(ClientData data, int mask);
    static void on_timeout(ClientData data);
    void process();

    sd_bus* bus_;
    int fd_;
    Tcl_TimerToken timer_ = nullptr;
    bool broken_ = false;
};

}  // namespace vorlo
