#pragma once

#include "support/temp_dir.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace vorlo::test {

// Two message buses of the test's own (dbus-daemon), standing for the
// system bus and the session bus, and python3-dbusmock standing in for the
// services on them. Nothing of the system's buses is touched.
class PrivateBuses {
public:
    enum class Bus { system, session };

    PrivateBuses();
    ~PrivateBuses();
    PrivateBuses(const PrivateBuses&) = delete;
    PrivateBuses& operator=(const PrivateBuses&) = delete;

    // Ends the bus, as a session that restarts its bus does, and starts it
    // again at the same address, with no stand-in on it.
    void restart(Bus bus);

    // DBUS_SYSTEM_BUS_ADDRESS=… and DBUS_SESSION_BUS_ADDRESS=…, for the program.
    std::vector<std::string> environment() const;

    // Starts `python3 -m dbusmock ARGUMENTS…` on `bus` and returns once
    // `name` is owned there.
    void start_stand_in(Bus bus, const std::string& name, std::vector<std::string> arguments);

    // What a stand-in was asked, as python3-dbusmock lists it.
    std::string calls_to(Bus bus, const std::string& name, const std::string& path) const;
    // Gives a stand-in a method: `in` and `out` are its D-Bus signatures,
    // `code` the Python that answers.
    void add_method(Bus bus, const std::string& name, const std::string& path, const std::string& interface,
                    const std::string& method, const std::string& in, const std::string& out,
                    const std::string& code) const;

    // Writes what dbus-monitor sees of `match` on `bus` to `file`, from now
    // until the buses end.
    void monitor(Bus bus, const std::string& match, const std::string& file);

    // Calls a method with dbus-send (arguments in its "type:value" form)
    // and returns what it printed of the answer; empty on an error.
    std::string call(Bus bus, const std::string& destination, const std::string& path,
                     const std::string& interface_member, const std::vector<std::string>& arguments = {}) const;

    // Sends a signal as a peer that nobody asked would: to all on `bus`,
    // and to each connection there on its own, on each of `paths`, where
    // "{peer}" stands for the receiver's unique name as the desktop portal
    // writes it in a request's path (":1.42" as "1_42"). `values` are
    // Python literals of the `signature`'s types. Returns once each
    // connection has handled what it was sent.
    void emit_as_another(Bus bus, const std::vector<std::string>& paths, const std::string& interface,
                         const std::string& member, const std::string& signature, const std::string& values) const;

private:
    std::string address(Bus bus) const;
    void start_daemon(Bus bus);
    pid_t start(const std::vector<std::string>& argv);

    TempDir folder_;
    std::vector<pid_t> processes_;
    pid_t daemons_[2] = {0, 0};
};

}  // namespace vorlo::test
