// The computer kept awake while the real program converts, asked on
// message buses of the test's own with python3-dbusmock standing in for
// logind, the desktop portal and the screen saver.

#include "support/media.h"
#include "support/pieces_in_progress.h"
#include "support/private_buses.h"
#include "support/running_program.h"
#include "support/temp_dir.h"
#include "support/unique_fd.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vorlo {
namespace {

using namespace std::chrono_literals;
using test::PrivateBuses;
using test::RunningProgram;
using Bus = PrivateBuses::Bus;

std::string inhibitors(const PrivateBuses& buses) {
    return buses.call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                      "org.freedesktop.login1.Manager.ListInhibitors");
}

// Each case: a drop, held while it converts where it converts long enough
// to be seen, and let go once it ends however it ends.
TEST(KeepAwake, LogindKeepsTheComputerAwakeExactlyWhileAConversionRuns) {
    enum class End { finished, cancelled, failed };
    const struct {
        const char* file;
        int seconds;  // 0: not a video
        End end;
    } cases[] = {
        {"talk.mkv", 120, End::finished}, {"long talk.mkv", 600, End::cancelled}, {"notes.mkv", 0, End::failed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PrivateBuses buses;
        buses.start_stand_in(Bus::system, "org.freedesktop.login1", {"--template", "logind"});
        test::TempDir dir;
        if (c.seconds) {
            test::generate_video(dir / c.file, c.seconds);
        } else {
            std::ofstream(dir / c.file) << "not a video";
        }
        RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
        EXPECT_EQ(inhibitors(buses).find("Vorlo"), std::string::npos) << "held before anything converts";

        ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / c.file}), 0);
        const auto held = [&] {
            const std::string listed = inhibitors(buses);
            const std::string why = "Converting " + std::string(c.file) + " (1 of 1)";
            for (const std::string& field :
                 {std::string("sleep:idle"), std::string("Vorlo Video Cutter"), why, std::string("block")}) {
                if (listed.find("string \"" + field + "\"") == std::string::npos) return false;
            }
            return true;
        };
        switch (c.end) {
            case End::finished:
                EXPECT_TRUE(test::wait_until(held, 60s)) << "not held while converting";
                EXPECT_TRUE(
                    test::wait_until([&] { return test::is_complete_piece(dir / "talk_part000.mp4"); }, 120s));
                break;
            case End::cancelled: {
                EXPECT_TRUE(test::wait_until(held, 60s)) << "not held while converting";
                test::ProgramInterp interp;
                interp.send_async("[::vorlo_test::find . Button -text Cancel] invoke");
                EXPECT_EQ(RunningProgram::xdnd_send({"wait", "Cancelled"}), 0) << "no notice";
                break;
            }
            case End::failed:
                EXPECT_EQ(RunningProgram::xdnd_send({"wait", "Error"}), 0) << "no notice";
                break;
        }
        EXPECT_TRUE(test::wait_until([&] { return inhibitors(buses).find("Vorlo") == std::string::npos; }, 10s))
            << "still held after the conversion ended";
        test::expect_no_sanitizer_report(program.error_output());
    }
}

// Closing the window ends the program while its conversion goes on; the
// conversion's guard keeps the computer awake until it ends.
TEST(KeepAwake, AClosedWindowsConversionKeepsTheComputerAwakeUntilItEnds) {
    PrivateBuses buses;
    buses.start_stand_in(Bus::system, "org.freedesktop.login1", {"--template", "logind"});
    test::TempDir dir;
    test::generate_video(dir / "talk.mkv", 240);
    RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
    ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "talk.mkv"}), 0);
    ASSERT_TRUE(test::wait_until([&] { return test::written_in_progress(dir.path(), "talk_part000.mp4"); }, 60s));
    ASSERT_EQ(RunningProgram::xdnd_send({"close", test::title}), 0);
    ASSERT_TRUE(program.wait_for_exit(10s).has_value()) << "the program did not end";

    const std::string held = inhibitors(buses);
    EXPECT_NE(held.find("string \"Converting talk.mkv\""), std::string::npos)
        << "let go with the window: " << held;
    EXPECT_NE(held.find("string \"sleep:idle\""), std::string::npos) << held;
    EXPECT_FALSE(test::is_complete_piece(dir / "talk_part000.mp4")) << "converted before it could be looked at";
    EXPECT_TRUE(test::wait_until([&] { return test::is_complete_piece(dir / "talk_part000.mp4"); }, 120s));
    EXPECT_TRUE(test::wait_until([&] { return inhibitors(buses).find("Vorlo") == std::string::npos; }, 10s))
        << "still held after the conversion ended";
}

// Where logind refuses or is absent the desktop portal is asked, and when
// it grants the request only to refuse it a moment later (as some portals
// do), or never says whether it granted it (its request is then closed),
// the screen saver; the screen saver's inhibitor is given back at the end.
TEST(KeepAwake, WhereLogindRefusesOrIsAbsentThePortalAndThenTheScreenSaverAreAsked) {
    const std::string portal = "org.freedesktop.portal.Desktop", portal_path = "/org/freedesktop/portal/desktop";
    const std::string saver = "org.freedesktop.ScreenSaver", saver_path = "/org/freedesktop/ScreenSaver";
    const std::string request = "/org/freedesktop/portal/desktop/request/1/vorlo";
    const struct {
        bool logind_refuses;  // else there is none
        const char* portal;
        std::string answer;  // what its Inhibit does besides answering with its request
    } cases[] = {
        {true, "refuses after granting",
         // The request is taken at once: the method's code runs with names
         // of its own that a later callback no longer sees.
         "from gi.repository import GLib\n"
         "GLib.timeout_add(200, lambda request=objects[path]: request.EmitSignal('org.freedesktop.portal.Request', "
         "'Response', 'ua{sv}', [dbus.UInt32(2), dbus.Dictionary({}, signature='sv')]) or False)\n"},
        {false, "never says", ""},
        // A portal that does not name its request after our token, and
        // whose refusal comes before its answer.
        {true, "refuses before it answers",
         "objects[path].EmitSignal('org.freedesktop.portal.Request', 'Response', 'ua{sv}', "
         "[dbus.UInt32(2), dbus.Dictionary({}, signature='sv')])\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("a portal that ") + c.portal);
        PrivateBuses buses;
        const std::string logind = "org.freedesktop.login1", logind_path = "/org/freedesktop/login1";
        if (c.logind_refuses) {
            buses.start_stand_in(Bus::system, logind, {logind, logind_path, logind + ".Manager"});
            buses.add_method(Bus::system, logind, logind_path, logind + ".Manager", "Inhibit", "ssss", "h",
                             "raise dbus.exceptions.DBusException('not now', "
                             "name='org.freedesktop.DBus.Error.AccessDenied')");
        }
        buses.start_stand_in(Bus::session, portal, {portal, portal_path, "org.freedesktop.portal.Inhibit"});
        buses.add_method(
            Bus::session, portal, portal_path, "org.freedesktop.portal.Inhibit", "Inhibit", "sua{sv}", "o",
            "path = '" + request +
                "'\n"
                "self.AddObject(path, 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')])\n" +
                c.answer + "ret = dbus.ObjectPath(path)");
        buses.start_stand_in(Bus::session, saver, {saver, saver_path, saver});
        buses.add_method(Bus::session, saver, saver_path, saver, "Inhibit", "ss", "u", "ret = dbus.UInt32(7)");
        buses.add_method(Bus::session, saver, saver_path, saver, "UnInhibit", "u", "", "");

        test::TempDir dir;
        test::generate_video(dir / "talk.mkv", c.answer.empty() ? 240 : 120);
        RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
        ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "talk.mkv"}), 0);
        // The keepers are asked once the converter reports: a loaded machine
        // may take a while to start it.
        ASSERT_TRUE(test::wait_until(
            [&] {
                return test::written_in_progress(dir.path(), "talk_part000.mp4") ||
                       std::filesystem::exists(dir / "talk_part000.mp4");
            },
            60s));
        EXPECT_TRUE(test::wait_until(
            [&] {
                return buses.calls_to(Bus::session, saver, saver_path).find("Converting talk.mkv (1 of 1)") !=
                       std::string::npos;
            },
            30s))
            << "the screen saver was not asked; the program said: " << program.error_output()
            << "\nlogind was asked: "
            << (c.logind_refuses ? buses.calls_to(Bus::system, logind, logind_path) : "(none)")
            << "\nthe portal was asked: " << buses.calls_to(Bus::session, portal, portal_path)
            << "\nthe screen saver was asked: " << buses.calls_to(Bus::session, saver, saver_path);
        EXPECT_NE(buses.calls_to(Bus::session, portal, portal_path).find("Inhibit"), std::string::npos)
            << "the portal was not asked";
        if (c.logind_refuses) {
            EXPECT_NE(buses.calls_to(Bus::system, logind, logind_path).find("Converting talk.mkv (1 of 1)"),
                      std::string::npos)
                << "logind was not asked first";
        }
        if (c.answer.empty()) {
            EXPECT_NE(buses.calls_to(Bus::session, portal, request).find("Close"), std::string::npos)
                << "the request passed over was not closed";
        }
        EXPECT_TRUE(test::wait_until([&] { return test::is_complete_piece(dir / "talk_part000.mp4"); }, 120s));
        EXPECT_TRUE(test::wait_until(
            [&] { return buses.calls_to(Bus::session, saver, saver_path).find("UnInhibit") != std::string::npos; },
            10s))
            << "the screen saver's inhibitor was not given back";
        EXPECT_EQ(program.error_output().find("may go to sleep"), std::string::npos) << program.error_output();
    }
}

// A conversion that ends while a keeper is still awaited asks nobody after
// it: the portal's request is closed when it is passed over, and the screen
// saver, next in turn, is never asked (were the conversion slow to end, it
// would be asked, for the file that converts).
TEST(KeepAwake, NoKeeperIsAskedOnceTheConversionHasEnded) {
    const std::string portal = "org.freedesktop.portal.Desktop", portal_path = "/org/freedesktop/portal/desktop";
    const std::string saver = "org.freedesktop.ScreenSaver", saver_path = "/org/freedesktop/ScreenSaver";
    const std::string request = "/org/freedesktop/portal/desktop/request/1/vorlo";
    PrivateBuses buses;
    buses.start_stand_in(Bus::session, portal, {portal, portal_path, "org.freedesktop.portal.Inhibit"});
    buses.add_method(Bus::session, portal, portal_path, "org.freedesktop.portal.Inhibit", "Inhibit", "sua{sv}", "o",
                     "path = '" + request +
                         "'\n"
                         "self.AddObject(path, 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')])\n"
                         "ret = dbus.ObjectPath(path)");
    buses.start_stand_in(Bus::session, saver, {saver, saver_path, saver});
    buses.add_method(Bus::session, saver, saver_path, saver, "Inhibit", "ss", "u", "ret = dbus.UInt32(7)");
    buses.add_method(Bus::session, saver, saver_path, saver, "UnInhibit", "u", "", "");

    test::TempDir dir;
    test::generate_video(dir / "talk.mkv", 10);
    RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
    ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "talk.mkv"}), 0);
    ASSERT_TRUE(test::wait_until([&] { return test::is_complete_piece(dir / "talk_part000.mp4"); }, 60s));
    ASSERT_TRUE(test::wait_until(
        [&] { return buses.calls_to(Bus::session, portal, request).find("Close") != std::string::npos; }, 30s))
        << "the request passed over was not closed";
    const std::string asked = buses.calls_to(Bus::session, saver, saver_path);
    for (std::size_t at = asked.find("\"Inhibit\""); at != std::string::npos; at = asked.find("\"Inhibit\"", at + 1)) {
        const std::string call = asked.substr(at, asked.find("struct", at) - at);
        EXPECT_NE(call.find("Converting talk.mkv (1 of 1)"), std::string::npos)
            << "asked with no conversion to keep awake for: " << asked;
    }
}

// A keeper that answers only after it was passed over has what it granted
// given back as soon as its answer comes: the portal's request closed, the
// screen saver's cookie handed back.
TEST(KeepAwake, AGrantThatComesAfterTheKeeperWasPassedOverIsGivenBack) {
    const std::string portal = "org.freedesktop.portal.Desktop", portal_path = "/org/freedesktop/portal/desktop";
    const std::string saver = "org.freedesktop.ScreenSaver", saver_path = "/org/freedesktop/ScreenSaver";
    const std::string request = "/org/freedesktop/portal/desktop/request/1/vorlo";
    const struct {
        const char* late;
        std::string path;  // where the giving back is asked
        std::string given_back;
    } cases[] = {
        {"the portal", request, "\"Close\""},
        {"the screen saver", saver_path, "\"UnInhibit\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("late: ") + c.late);
        const bool portal_late = c.path == request;
        PrivateBuses buses;
        if (portal_late) {
            buses.start_stand_in(Bus::session, portal, {portal, portal_path, "org.freedesktop.portal.Inhibit"});
            buses.add_method(Bus::session, portal, portal_path, "org.freedesktop.portal.Inhibit", "Inhibit",
                             "sua{sv}", "o",
                             "import time\ntime.sleep(7)\nself.AddObject('" + request +
                                 "', 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')])\n"
                                 "ret = dbus.ObjectPath('" +
                                 request + "')");
        }
        buses.start_stand_in(Bus::session, saver, {saver, saver_path, saver});
        buses.add_method(Bus::session, saver, saver_path, saver, "Inhibit", "ss", "u",
                         std::string(portal_late ? "" : "import time\ntime.sleep(6)\n") + "ret = dbus.UInt32(7)");
        buses.add_method(Bus::session, saver, saver_path, saver, "UnInhibit", "u", "", "");
        test::TempDir dir;
        test::generate_video(dir / "talk.mkv", 3600);
        RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
        ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "talk.mkv"}), 0);
        const std::string name = portal_late ? portal : saver;
        EXPECT_TRUE(test::wait_until(
            [&] { return buses.calls_to(Bus::session, name, c.path).find(c.given_back) != std::string::npos; },
            30s))
            << "kept: " << buses.calls_to(Bus::session, name, c.path);
    }
}

// In a burst of drops, whoever asks what keeps the computer awake reads
// the file that converts now, not the first one.
TEST(KeepAwake, TheReasonFollowsTheFileThatConverts) {
    PrivateBuses buses;
    buses.start_stand_in(Bus::system, "org.freedesktop.login1", {"--template", "logind"});
    test::TempDir dir;
    test::generate_video(dir / "first.mkv", 30);
    test::generate_video(dir / "second.mkv", 3600);
    RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
    ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "first.mkv"}), 0);
    EXPECT_TRUE(test::wait_until(
        [&] { return inhibitors(buses).find("Converting first.mkv (1 of 1)") != std::string::npos; }, 60s));
    ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "second.mkv"}), 0);
    std::string listed;
    EXPECT_TRUE(test::wait_until(
        [&] {
            listed = inhibitors(buses);
            return listed.find("Converting second.mkv (1 of 1)") != std::string::npos &&
                   listed.find("first.mkv") == std::string::npos;
        },
        120s))
        << listed;
}

// A socket that takes connections and never answers, as a hung bus.
test::UniqueFd silent_bus(const std::filesystem::path& address) {
    test::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un target{};
    target.sun_family = AF_UNIX;
    std::strncpy(target.sun_path, address.c_str(), sizeof target.sun_path - 1);
    EXPECT_EQ(bind(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target), 0);
    EXPECT_EQ(listen(fd.get(), 4), 0);
    return fd;
}

// Without any bus, or with buses that never answer, a file converts as
// ever and the window never waits for a bus: a 10 ms timer in its
// interpreter is never late by anything like a bus's time-out (5 s), while
// the program asks and gives up, nor when it tells of a drop that is done.
// Once nothing has taken the request, a line under the rows says so while
// a conversion runs (not for a file that fails at once), and so does
// standard error, once, on a line of its own.
TEST(KeepAwake, WithoutABusThatAnswersItConvertsAndSaysOnceThatTheComputerMaySleep) {
    const std::string note = "This computer may go to sleep while converting";
    constexpr double bus_time_out_ms = 5000;
    for (const bool hung : {false, true}) {
        SCOPED_TRACE(hung ? "buses that never answer" : "no bus");
        test::TempDir dir;
        std::vector<std::string> environment;
        std::vector<test::UniqueFd> buses;
        if (hung) {
            for (const std::string bus : {"SYSTEM", "SESSION"}) {
                buses.push_back(silent_bus(dir.path() / bus));
                environment.push_back("DBUS_" + bus + "_BUS_ADDRESS=unix:path=" + (dir.path() / bus).string());
            }
        }
        std::ofstream(dir / "notes.mkv") << "not a video";
        test::generate_video(dir / "long.mkv", 3600);
        test::generate_video(dir / "short.mkv", 3);
        RunningProgram program(dir / "stderr.txt", {.environment = environment});
        test::ProgramInterp interp;
        // Another window in front: a drop, once done, is told of on the bus too.
        interp.local("toplevel .elsewhere; update; focus -force .elsewhere; update");
        interp.send(
            "set ::longest 0.0\n"
            "proc ::probe {due} {\n"
            "    set late [expr {([clock microseconds] - $due) / 1000.0}]\n"
            "    if {$late > $::longest} {set ::longest $late}\n"
            "    after 10 [list ::probe [expr {[clock microseconds] + 10000}]]\n"
            "}\n"
            "::probe [clock microseconds]");
        const auto shown = [&] { return interp.send("::vorlo_test::find . Label -text {" + note + "}") != ""; };

        ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "notes.mkv"}), 0);
        ASSERT_EQ(RunningProgram::xdnd_send({"wait", "Error"}), 0);
        EXPECT_FALSE(shown()) << "said for a file that never converted";
        ASSERT_EQ(RunningProgram::xdnd_send({"close", "Error"}), 0);  // the next notice shows after it

        ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "long.mkv"}), 0);
        EXPECT_TRUE(test::wait_until(shown, 60s)) << "no line under the rows while it converts";
        EXPECT_LT(std::stod(interp.send("set ::longest")), bus_time_out_ms) << "the window waited for a bus";
        interp.send_async("[::vorlo_test::find . Button -text Cancel] invoke");
        ASSERT_EQ(RunningProgram::xdnd_send({"wait", "Cancelled"}), 0);
        EXPECT_TRUE(test::wait_until([&] { return !shown(); }, 10s)) << "still said once nothing converts";
        ASSERT_EQ(RunningProgram::xdnd_send({"close", "Cancelled"}), 0);

        ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "short.mkv"}), 0);
        ASSERT_EQ(RunningProgram::xdnd_send({"wait", "Success"}), 0);
        EXPECT_LT(std::stod(interp.send("set ::longest")), bus_time_out_ms)
            << "the window waited for a bus to tell of the drop that is done";
        EXPECT_TRUE(test::wait_until([&] { return !shown(); }, 10s)) << "still said once nothing converts";

        const std::string said = program.error_output();
        const auto first = said.find(note);
        ASSERT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find(note, first + note.size()), std::string::npos) << "said more than once";
        const auto line = said.rfind("vorlo-video-cutter: ", first);
        EXPECT_TRUE(line == 0 || said[line - 1] == '\n')
            << "not on a line of its own: " << said.substr(line < 80 ? 0 : line - 80, 200);
        test::close_and_expect_success(program);
    }
}

}  // namespace
}  // namespace vorlo
