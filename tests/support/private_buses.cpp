/*
 * Runs two private dbus-daemons, one per bus, with their sockets, settings and scratch files in
 * one temporary folder. The constructor brings both up and waits for their sockets; after that,
 * mock services and monitors can be started and calls sent with command line tools. Long-lived
 * helpers go through `start`, which gives them the private addresses and notes their pids for the
 * destructor. Short commands, such as a call or a forged signal, are run to their end instead and
 * are not noted.
 */
#include "support/private_buses.h"

#include "support/processes.h"
#include "system/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vorlo::test {

using namespace std::chrono_literals;

namespace {

// The session bus's own settings, but for its service folders: with them, a
// service installed on this machine (a real file manager) would start on
// demand on a test's bus and answer where the test expects nobody.
void write_bus_config(const std::filesystem::path& file, const std::string& address) {
    // The limits are set high so that a test which makes many connections or sends much does not
    // run into them. Any connection may own any name and eavesdrop, which the mock services and
    // dbus-monitor make use of.
    std::ofstream(file) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>)" << address << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
)";
}

}  // namespace

PrivateBuses::PrivateBuses() {
    for (const Bus bus : {Bus::system, Bus::session}) start_daemon(bus);
}

// The bus address gives every path used here: "unix:path=/x/session" without its 10-character
// prefix is the socket /x/session, and its settings go into /x/session.conf.
void PrivateBuses::start_daemon(Bus bus) {
    const std::string socket = address(bus).substr(std::string("unix:path=").size());
    // A socket file left by an earlier daemon would end the wait below at once, before the new
    // daemon listens.
    std::filesystem::remove(socket);
    const std::filesystem::path config = socket + ".conf";
    write_bus_config(config, address(bus));
    // The enum's values, 0 and 1, index `daemons_`. `--nofork` keeps the daemon in the process
    // that was started, so the noted pid is the one to signal and wait for.
    daemons_[static_cast<int>(bus)] =
        start({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"});
    // The socket's appearance is the sign that the daemon is up; 500 tries of 10 ms allow it about
    // 5 seconds.
    for (int tries = 0; !std::filesystem::exists(socket); ++tries) {
        if (tries == 500) throw std::runtime_error("dbus-daemon did not start");
        std::this_thread::sleep_for(10ms);
    }
}

void PrivateBuses::restart(Bus bus) {
    const pid_t daemon = daemons_[static_cast<int>(bus)];
    // The old daemon must be gone before a new one takes its address, hence the wait after the
    // signal.
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
    // Once waited for, the pid may be given to an unrelated process, which the destructor would
    // then signal. start_daemon notes the new pid.
    std::erase(processes_, daemon);
    start_daemon(bus);
}

PrivateBuses::~PrivateBuses() {
    // Last started, first ended: mock services and monitors go before the daemon they were started
    // on, unless that bus was restarted since. Waiting for each leaves no zombie.
    for (auto pid = processes_.rbegin(); pid != processes_.rend(); ++pid) {
        kill(*pid, SIGTERM);
        waitpid(*pid, nullptr, 0);
    }
}

std::string PrivateBuses::address(Bus bus) const {
    return "unix:path=" + (folder_.path() / (bus == Bus::system ? "system" : "session")).string();
}

std::vector<std::string> PrivateBuses::environment() const {
    return {"DBUS_SYSTEM_BUS_ADDRESS=" + address(Bus::system),
            "DBUS_SESSION_BUS_ADDRESS=" + address(Bus::session)};
}

pid_t PrivateBuses::start(const std::vector<std::string>& argv) {
    // The addresses in the environment lead dbusmock's `--system` and `--session` to the private
    // buses. All processes started here share errors.txt, and each start empties it.
    const pid_t pid = spawn_like_desktop(argv, (folder_.path() / "errors.txt").string(), "/", environment());
    processes_.push_back(pid);
    return pid;
}

// The shell is there for the redirection alone: `exec` replaces it with python3, so the pid that
// `start` notes is the mock's own. The word "sh" fills $0, which keeps the real command whole in
// "$@".
void PrivateBuses::start_stand_in(Bus bus, const std::string& name, std::vector<std::string> arguments) {
    // What it was asked goes to /dev/null, not into the test's output.
    arguments.insert(arguments.begin(), {"/bin/sh", "-c", "exec \"$@\" > /dev/null", "sh", "/usr/bin/python3",
                                         "-m", "dbusmock", bus == Bus::system ? "--system" : "--session"});
    start(arguments);
    for (int tries = 0;; ++tries) {
        // The bus itself is asked who owns the name. A failed call returns an empty string and so
        // counts as "not yet"; 300 tries with 20 ms between them allow at least 6 seconds.
        const std::string owned = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus.NameHasOwner", {"string:" + name});
        if (owned.find("boolean true") != std::string::npos) return;
        if (tries == 300) throw std::runtime_error("the stand-in for " + name + " did not start");
        std::this_thread::sleep_for(20ms);
    }
}

std::string PrivateBuses::calls_to(Bus bus, const std::string& name, const std::string& path) const {
    return call(bus, name, path, "org.freedesktop.DBus.Mock.GetCalls");
}

void PrivateBuses::add_method(Bus bus, const std::string& name, const std::string& path,
                              const std::string& interface, const std::string& method, const std::string& in,
                              const std::string& out, const std::string& code) const {
    // The order is that of dbusmock's AddMethod: interface, name, input signature, output
    // signature, code. The mock service must already own `name`, so start_stand_in comes first.
    call(bus, name, path, "org.freedesktop.DBus.Mock.AddMethod",
         {"string:" + interface, "string:" + method, "string:" + in, "string:" + out, "string:" + code});
}

void PrivateBuses::monitor(Bus bus, const std::string& match, const std::string& file) {
    // The output file is passed as $0, outside "$@", so the shell can redirect to it without it
    // becoming an argument of dbus-monitor.
    start({"/bin/sh", "-c", "exec \"$@\" > \"$0\"", file, "/usr/bin/dbus-monitor", "--address", address(bus),
           match});
    std::this_thread::sleep_for(300ms);  // for it to have said what it listens for
}

void PrivateBuses::emit_as_another(Bus bus, const std::vector<std::string>& paths, const std::string& interface,
                                   const std::string& member, const std::string& signature,
                                   const std::string& values) const {
    // A connection handles what comes in in order: its answer to a ping
    // comes after it handled the signals sent before.
    const std::string forger = R"py(
import ast, sys, dbus
address, interface, member, signature, values, *paths = sys.argv[1:]
bus = dbus.bus.BusConnection(address)
values = ast.literal_eval(values)
me = bus.get_unique_name()
peers = [name for name in bus.list_names() if name.startswith(':') and name != me]
def emit(path, destination):
    signal = dbus.lowlevel.SignalMessage(path, interface, member)
    signal.append(*values, signature=signature)
    if destination:
        signal.set_destination(destination)
    bus.send_message(signal)
for peer in peers:
    for path in paths:
        path = path.replace('{peer}', peer[1:].replace('.', '_'))
        emit(path, None)
        emit(path, peer)
for peer in peers:
    try:
        bus.call_blocking(peer, '/', 'org.freedesktop.DBus.Peer', 'Ping', '', [], timeout=10)
    except dbus.DBusException:
        pass
)py";
    // Under `python3 -c`, sys.argv[0] is "-c", so the script reads from index 1. The paths must
    // come last, because `*paths` collects whatever follows the five fixed values.
    std::vector<std::string> argv = {"/usr/bin/python3", "-c",   forger,    address(bus),
                                     interface,          member, signature, values};
    argv.insert(argv.end(), paths.begin(), paths.end());
    // A peer that answers the ping with an error or not within 10 seconds is passed over in the
    // script and does not cause this exception.
    if (!run_process(argv).succeeded()) throw std::runtime_error("could not send " + member + " as another peer");
}

std::string PrivateBuses::call(Bus bus, const std::string& destination, const std::string& path,
                               const std::string& interface_member,
                               const std::vector<std::string>& arguments) const {
    // Each call overwrites the same answer.txt, so two calls on one object must not overlap.
    const std::string answer = (folder_.path() / "answer.txt").string();
    // `--print-reply` makes dbus-send wait for the answer and exit with a failure on an error
    // reply, which becomes the empty string below.
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "exec \"$@\" > \"$0\"",
                                     answer,
                                     "/usr/bin/dbus-send",
                                     "--bus=" + address(bus),
                                     "--print-reply",
                                     "--dest=" + destination,
                                     path,
                                     interface_member};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (!run_process(argv).succeeded()) return "";
    return read_file(answer);
}

}  // namespace vorlo::test
