// What the real program shows outside its window, on a session bus of the
// test's own with python3-dbusmock standing in for the notification daemon,
// the file manager and the desktop portal: the progress on the launcher
// entry, a word when a drop is done while the window is not the active
// one; and that what other peers on the bus say in their name changes
// nothing.

#include "support/media.h"
#include "support/private_buses.h"
#include "support/running_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace vorlo {
namespace {

using namespace std::chrono_literals;
using test::PrivateBuses;
using test::RunningProgram;
using Bus = PrivateBuses::Bus;

// One Update signal as dbus-monitor printed it.
struct LauncherUpdate {
    std::string entry;
    double progress = -1;
    bool visible = false;
    long count = -1;
};

std::vector<LauncherUpdate> launcher_updates(const std::string& monitored) {
    std::vector<LauncherUpdate> updates;
    const std::regex entry(R"re(member=Update\s+string "([^"]*)")re");
    const std::regex progress(R"re("progress"\s+variant\s+double ([0-9.e+-]+))re");
    const std::regex visible(R"re("progress-visible"\s+variant\s+boolean (true|false))re");
    const std::regex count(R"re("count"\s+variant\s+int64 (\d+))re");
    std::size_t from = 0;
    while ((from = monitored.find("member=Update", from)) != std::string::npos) {
        const std::size_t next = monitored.find("member=Update", from + 1);
        const std::string signal =
            monitored.substr(from, next == std::string::npos ? std::string::npos : next - from);
        from += 1;
        LauncherUpdate update;
        std::smatch found;
        if (std::regex_search(signal, found, entry)) update.entry = found[1];
        if (std::regex_search(signal, found, progress)) update.progress = std::stod(found[1]);
        if (std::regex_search(signal, found, visible)) update.visible = found[1] == "true";
        if (std::regex_search(signal, found, count)) update.count = std::stol(found[1]);
        updates.push_back(update);
    }
    return updates;
}

// While a file converts, the entry's progress rises to 1 with one file to
// do, a few signals a second at most; at the end it is hidden.
TEST(OutsideTheWindow, TheLauncherEntryShowsTheProgressAndHidesItAtTheEnd) {
    PrivateBuses buses;
    test::TempDir dir;
    buses.monitor(Bus::session, "interface='com.canonical.Unity.LauncherEntry'", dir / "monitored.txt");
    test::generate_video(dir / "talk.mkv", 120);
    RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
    const auto started = test::Clock::now();
    ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "talk.mkv"}), 0);
    ASSERT_EQ(RunningProgram::xdnd_send({"wait", "Success"}), 0);
    const double seconds = std::chrono::duration<double>(test::Clock::now() - started).count();
    std::vector<LauncherUpdate> updates;
    ASSERT_TRUE(test::wait_until(
        [&] {
            updates = launcher_updates(test::read_file(dir / "monitored.txt"));
            return !updates.empty() && !updates.back().visible;
        },
        10s))
        << "the progress was not hidden at the end";

    ASSERT_GE(updates.size(), 3u) << test::read_file(dir / "monitored.txt");
    EXPECT_LE(static_cast<double>(updates.size()), 5 * seconds + 2) << "more than a few signals a second";
    double last = 0;
    for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
        SCOPED_TRACE("signal " + std::to_string(i));
        EXPECT_EQ(updates[i].entry, "application://vorlo-video-cutter.desktop");
        EXPECT_TRUE(updates[i].visible);
        EXPECT_EQ(updates[i].count, i + 2 < updates.size() ? 1 : 0) << "files still to do";
        EXPECT_GE(updates[i].progress, last) << "the progress went back";
        last = updates[i].progress;
    }
    EXPECT_LT(updates.front().progress, 0.5);
    EXPECT_EQ(last, 1.0) << "the progress never reached its end";
    test::expect_no_sanitizer_report(program.error_output());
}

const std::string notifications = "org.freedesktop.Notifications",
                  notifications_path = "/org/freedesktop/Notifications";
const std::string file_manager = "org.freedesktop.FileManager1",
                  file_manager_path = "/org/freedesktop/FileManager1";

// The stand-in notification daemon, with a way to click an action as a
// person would.
void start_notification_daemon(PrivateBuses& buses) {
    buses.start_stand_in(Bus::session, notifications, {"--template", "notification_daemon"});
    buses.add_method(Bus::session, notifications, notifications_path, notifications, "Click", "us", "",
                     "self.EmitSignal('" + notifications + "', 'ActionInvoked', 'us', args)");
}

void click(const PrivateBuses& buses, const std::string& action) {
    buses.call(Bus::session, notifications, notifications_path, notifications + ".Click",
               {"uint32:1", "string:" + action});
}

// Makes the program's window the active one, or a window of the test's own.
void activate(test::ProgramInterp& interp, bool program) {
    if (program) {
        interp.send("focus -force .; update");
    } else {
        interp.local("catch {toplevel .elsewhere}; update; focus -force .elsewhere; update");
    }
}

// A drop done while the window is in front needs no word; one done while
// another window is gets a notification that names what was written, the
// window asks for attention, and the notification's action asks the file
// manager for the pieces.
TEST(OutsideTheWindow, ADropDoneWhileTheWindowIsNotActiveIsNotifiedAndItsActionShowsThePieces) {
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "the window active" : "another window active");
        PrivateBuses buses;
        start_notification_daemon(buses);
        buses.start_stand_in(Bus::session, file_manager, {file_manager, file_manager_path, file_manager});
        buses.add_method(Bus::session, file_manager, file_manager_path, file_manager, "ShowItems", "ass", "", "");
        test::TempDir dir;
        // Not UTF-8: shown as the window shows it.
        const std::filesystem::path folder = dir / "My talks & more \xff";
        std::filesystem::create_directory(folder);
        test::generate_video(folder / "talk.mkv", 20);
        RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
        test::ProgramInterp interp;
        activate(interp, active);
        ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, folder / "talk.mkv"}), 0);
        ASSERT_EQ(RunningProgram::xdnd_send({"wait", "Success"}), 0) << "the box is shown either way";

        std::string notified;
        const bool any = test::wait_until(
            [&] {
                notified = buses.calls_to(Bus::session, notifications, notifications_path);
                return notified.find("Notify") != std::string::npos;
            },
            active ? 1s : 10s);
        const int urgent = RunningProgram::xdnd_send({"urgent", test::title});
        if (active) {
            EXPECT_FALSE(any);
            EXPECT_EQ(notified.find("Notify"), std::string::npos) << notified;
            EXPECT_EQ(urgent, 3) << "asked for attention while in front";
            continue;
        }
        for (const std::string said :
             {"Notify", "Vorlo Video Cutter", "vorlo-video-cutter", "talk.mkv: 1 piece written", "show-in-folder",
              "Show in folder", "urgency", "sender-pid"}) {
            EXPECT_NE(notified.find(said), std::string::npos) << said << " not in " << notified;
        }
        EXPECT_NE(notified.find("In " + (dir / "My talks &amp; more \uFFFD")), std::string::npos)
            << "the body is not escaped markup with the name as the window shows it";
        EXPECT_EQ(urgent, 0) << "the window did not ask for attention";

        click(buses, "show-in-folder");
        const std::string piece_uri = "file://" + (dir / "My%20talks%20%26%20more%20%FF/talk_part000.mp4");
        EXPECT_TRUE(test::wait_until(
            [&] {
                return buses.calls_to(Bus::session, file_manager, file_manager_path).find(piece_uri) !=
                       std::string::npos;
            },
            10s))
            << "the file manager was not asked for " << piece_uri << ": "
            << buses.calls_to(Bus::session, file_manager, file_manager_path);

        activate(interp, true);
        EXPECT_TRUE(test::wait_until(
            [] {
                return RunningProgram::xdnd_send({"urgent", test::title}) == 3;
            },
            10s))
            << "still asks for attention once in front";
        test::expect_no_sanitizer_report(program.error_output());
    }
}

// Children of `parent` that ended and were never reaped.
std::vector<std::string> zombies_of(pid_t parent) {
    std::vector<std::string> zombies;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = test::read_file(entry.path() / "stat");
        const auto end_of_name = stat.rfind(')');
        if (end_of_name == std::string::npos) continue;
        std::istringstream fields(stat.substr(end_of_name + 2));
        char state = 0;
        pid_t ppid = 0;
        if (fields >> state >> ppid && state == 'Z' && ppid == parent) zombies.push_back(stat);
    }
    return zombies;
}

// A stand-in xdg-open that notes the folder it was given, byte for byte.
std::vector<std::string> with_xdg_open(const PrivateBuses& buses, const test::TempDir& dir) {
    std::filesystem::create_directory(dir / "bin");
    test::write_script(dir / "bin/xdg-open", "printf '%s\n' \"$@\" > '" + (dir / "opened.txt") + "'");
    std::vector<std::string> environment = buses.environment();
    environment.push_back("PATH=" + (dir / "bin") + ":/usr/bin:/bin");
    return environment;
}

// Only the stand-ins a test starts answer on its buses: a service installed
// on this machine (a real file manager) never starts there on demand.
TEST(OutsideTheWindow, NoServiceOfThisMachineStartsOnTheTestsBuses) {
    PrivateBuses buses;
    const std::regex name(R"re(string "([^"]*)")re");
    for (const Bus bus : {Bus::system, Bus::session}) {
        const std::string listed = buses.call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus.ListActivatableNames");
        std::vector<std::string> activatable;
        for (std::sregex_iterator found(listed.begin(), listed.end(), name), end; found != end; ++found)
            activatable.push_back((*found)[1]);
        EXPECT_EQ(activatable, std::vector<std::string>{"org.freedesktop.DBus"});
    }
}

// Without a file manager on the bus, the action opens the folder of the
// pieces as a click on it would, its name passed on byte for byte, and
// reaps what it started; a drop of several files is summed up.
TEST(OutsideTheWindow, WithoutAFileManagerTheActionOpensTheFolder) {
    PrivateBuses buses;
    start_notification_daemon(buses);
    test::TempDir dir;
    const std::filesystem::path folder = dir / "talks \xff";
    std::filesystem::create_directory(folder);
    test::generate_video(folder / "talk.mkv", 10);
    std::ofstream(folder / "notes.mkv") << "not a video";
    RunningProgram program(dir / "stderr.txt", {.environment = with_xdg_open(buses, dir)});
    test::ProgramInterp interp;
    activate(interp, false);
    ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, folder / "talk.mkv", folder / "notes.mkv"}), 0);
    EXPECT_TRUE(test::wait_until(
        [&] {
            return buses.calls_to(Bus::session, notifications, notifications_path)
                       .find("1 of 2 files converted, 1 failed") != std::string::npos;
        },
        60s))
        << buses.calls_to(Bus::session, notifications, notifications_path);
    click(buses, "show-in-folder");
    EXPECT_TRUE(
        test::wait_until([&] { return test::read_file(dir / "opened.txt") == folder.string() + "\n"; }, 10s))
        << "the folder was not opened: " << test::read_file(dir / "opened.txt");
    EXPECT_TRUE(test::wait_until([&] { return zombies_of(program.pid()).empty(); }, 10s))
        << "its child was not reaped: " << zombies_of(program.pid()).front();
}

// The file manager is asked for the first piece of each folder, as one of
// its windows shows them; its folder opens instead only where it said no,
// never because it took long to start and answer.
TEST(OutsideTheWindow, TheFileManagerIsAskedOnceForEachFolderAndTheFolderOpensOnlyWhereItSaidNo) {
    const struct {
        const char* file_manager;
        std::string show_items;  // its answer, in Python; none: not on the bus
        bool opens_folder;
    } cases[] = {
        {"answers at once", "", false},
        {"takes longer than the bus's time-out to answer", "import time\ntime.sleep(7)", false},
        {"is not on the bus", "-", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("a file manager that ") + c.file_manager);
        PrivateBuses buses;
        start_notification_daemon(buses);
        if (c.show_items != "-") {
            buses.start_stand_in(Bus::session, file_manager, {file_manager, file_manager_path, file_manager});
            buses.add_method(Bus::session, file_manager, file_manager_path, file_manager, "ShowItems", "ass", "",
                             c.show_items);
        }
        test::TempDir dir;
        for (const char* folder : {"a", "b"}) std::filesystem::create_directory(dir / folder);
        const std::vector<std::string> files = {dir / "a/one.mkv", dir / "a/two.mkv", dir / "b/three.mkv"};
        for (const std::string& file : files) test::generate_video(file, 3);
        RunningProgram program(dir / "stderr.txt", {.environment = with_xdg_open(buses, dir)});
        test::ProgramInterp interp;
        activate(interp, false);
        ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, files[0], files[1], files[2]}), 0);
        ASSERT_TRUE(test::wait_until(
            [&] {
                return buses.calls_to(Bus::session, notifications, notifications_path)
                           .find("All 3 files converted") != std::string::npos;
            },
            60s));
        click(buses, "show-in-folder");
        if (c.opens_folder) {
            EXPECT_TRUE(test::wait_until([&] { return test::read_file(dir / "opened.txt") == dir / "a\n"; }, 10s));
            continue;
        }
        std::string asked;
        ASSERT_TRUE(test::wait_until(
            [&] {
                asked = buses.calls_to(Bus::session, file_manager, file_manager_path);
                return asked.find("ShowItems") != std::string::npos;
            },
            30s));
        // Once it has answered, an open folder would have been opened.
        std::this_thread::sleep_for(2s);
        EXPECT_FALSE(std::filesystem::exists(dir / "opened.txt"))
            << "opened as well: " << test::read_file(dir / "opened.txt");
        EXPECT_NE(asked.find("file://" + (dir / "a/one_part000.mp4")), std::string::npos) << asked;
        EXPECT_NE(asked.find("file://" + (dir / "b/three_part000.mp4")), std::string::npos) << asked;
        EXPECT_EQ(asked.find("two_part000.mp4"), std::string::npos) << "two of one folder: " << asked;
    }
}

// The notifications a notification daemon was asked for, in order: the
// notification each takes the place of (0: none), and the summary.
std::vector<std::pair<unsigned, std::string>> notify_calls(const std::string& calls) {
    std::vector<std::pair<unsigned, std::string>> notified;
    const std::regex notify(
        R"re(string "Notify"\s+array \[\s+variant\s+string "[^"]*"\s+variant\s+uint32 (\d+)\s+variant\s+string "[^"]*"\s+variant\s+string "([^"]*)")re");
    for (auto found = std::sregex_iterator(calls.begin(), calls.end(), notify); found != std::sregex_iterator();
         ++found) {
        notified.emplace_back(std::stoul((*found)[1]), (*found)[2]);
    }
    return notified;
}

// Each drop's notification takes the place of the one before, so that a
// burst of drops leaves one; it goes when the window closes.
TEST(OutsideTheWindow, ADropsNotificationTakesThePlaceOfTheLastAndGoesWithTheWindow) {
    PrivateBuses buses;
    start_notification_daemon(buses);
    test::TempDir dir;
    for (const char* file : {"one.mkv", "two.mkv", "three.mkv"}) test::generate_video(dir / file, 3);
    RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
    test::ProgramInterp interp;
    activate(interp, false);
    for (const char* file : {"one.mkv", "two.mkv", "three.mkv"}) {
        ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / file}), 0);
    }
    std::vector<std::pair<unsigned, std::string>> notified;
    ASSERT_TRUE(test::wait_until(
        [&] {
            notified = notify_calls(buses.calls_to(Bus::session, notifications, notifications_path));
            return notified.size() == 3;
        },
        60s))
        << buses.calls_to(Bus::session, notifications, notifications_path);
    EXPECT_EQ(notified[0].first, 0u);
    EXPECT_EQ(notified[1].first, 1u) << "the second did not take the place of the first";
    EXPECT_EQ(notified[2].first, 1u) << "the third did not take the place of the others";
    ASSERT_EQ(RunningProgram::xdnd_send({"close", test::title}), 0);
    ASSERT_TRUE(program.wait_for_exit(10s).has_value());
    const std::string calls = buses.calls_to(Bus::session, notifications, notifications_path);
    EXPECT_TRUE(std::regex_search(
        calls, std::regex(R"re(string "CloseNotification"\s+array \[\s+variant\s+u?int32 1\s)re")))
        << "the notification stayed after the window closed: " << calls;
}

// The desktop portal, which keeps the computer awake through the request
// it answers with; it says whether it granted it only when its Grant is
// called. The screen saver, asked after it.
const std::string portal = "org.freedesktop.portal.Desktop", portal_path = "/org/freedesktop/portal/desktop";
const std::string portal_request = "/org/freedesktop/portal/desktop/request/1/vorlo";
const std::string saver = "org.freedesktop.ScreenSaver", saver_path = "/org/freedesktop/ScreenSaver";

void start_portal_and_screen_saver(PrivateBuses& buses) {
    buses.start_stand_in(Bus::session, portal, {portal, portal_path, "org.freedesktop.portal.Inhibit"});
    buses.add_method(Bus::session, portal, portal_path, "org.freedesktop.portal.Inhibit", "Inhibit", "sua{sv}",
                     "o",
                     "self.AddObject('" + portal_request +
                         "', 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')])\n"
                         "ret = dbus.ObjectPath('" +
                         portal_request + "')");
    buses.add_method(Bus::session, portal, portal_path, "org.freedesktop.portal.Inhibit", "Grant", "", "",
                     "objects['" + portal_request +
                         "'].EmitSignal('org.freedesktop.portal.Request', 'Response', 'ua{sv}', "
                         "[dbus.UInt32(0), dbus.Dictionary({}, signature='sv')])");
    buses.start_stand_in(Bus::session, saver, {saver, saver_path, saver});
    buses.add_method(Bus::session, saver, saver_path, saver, "Inhibit", "ss", "u", "ret = dbus.UInt32(7)");
    buses.add_method(Bus::session, saver, saver_path, saver, "UnInhibit", "u", "", "");
}

// When the session bus goes and comes back (a session that restarts it),
// the window asks the screen saver again to keep the computer awake and
// shows its progress on the launcher entry again.
TEST(OutsideTheWindow, AfterTheSessionBusComesBackTheWindowAsksAgain) {
    PrivateBuses buses;
    start_portal_and_screen_saver(buses);
    test::TempDir dir;
    test::generate_video(dir / "talk.mkv", 3600);
    RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
    ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "talk.mkv"}), 0);
    const auto screen_saver_asked = [&] {
        return buses.calls_to(Bus::session, saver, saver_path).find("Converting talk.mkv (1 of 1)") !=
               std::string::npos;
    };
    ASSERT_TRUE(test::wait_until(screen_saver_asked, 60s));

    buses.restart(Bus::session);
    buses.monitor(Bus::session, "interface='com.canonical.Unity.LauncherEntry'", dir / "monitored.txt");
    start_portal_and_screen_saver(buses);
    EXPECT_TRUE(test::wait_until(screen_saver_asked, 60s)) << "not asked again";
    EXPECT_TRUE(
        test::wait_until([&] { return !launcher_updates(test::read_file(dir / "monitored.txt")).empty(); }, 10s))
        << "no progress on the launcher entry since";
    test::expect_no_sanitizer_report(program.error_output());
}

// Signals sent in the name of the notification daemon or the desktop
// portal by another peer on the bus, to all or to the program alone, on
// the paths the program listens to, change nothing: a forged click shows
// nothing, a forged close leaves the notification's action working, a
// forged answer of the portal neither grants nor refuses the program's
// request.
TEST(OutsideTheWindow, ASignalFromAPeerThatWasNotAskedChangesNothing) {
    enum class Forged { click, close, grant, refusal };
    const struct {
        Forged forged;
        const char* member;
        const char* signature;
        const char* values;
    } cases[] = {
        {Forged::click, "ActionInvoked", "us", "[1, 'show-in-folder']"},
        {Forged::close, "NotificationClosed", "uu", "[1, 2]"},
        {Forged::grant, "Response", "ua{sv}", "[0, {}]"},
        {Forged::refusal, "Response", "ua{sv}", "[2, {}]"},
    };
    for (const auto& c : cases) {
        const bool of_portal = c.forged == Forged::grant || c.forged == Forged::refusal;
        SCOPED_TRACE(std::string(c.member) + " " + c.values);
        PrivateBuses buses;
        test::TempDir dir;
        if (of_portal) {
            start_portal_and_screen_saver(buses);
            test::generate_video(dir / "talk.mkv", 3600);
        } else {
            start_notification_daemon(buses);
            buses.start_stand_in(Bus::session, file_manager, {file_manager, file_manager_path, file_manager});
            buses.add_method(Bus::session, file_manager, file_manager_path, file_manager, "ShowItems", "ass", "",
                             "");
            test::generate_video(dir / "talk.mkv", 3);
        }
        RunningProgram program(dir / "stderr.txt", {.environment = buses.environment()});
        test::ProgramInterp interp;
        activate(interp, false);
        ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "talk.mkv"}), 0);
        const auto asked = [&](const std::string& name, const std::string& path, const std::string& method) {
            return buses.calls_to(Bus::session, name, path).find("\"" + method + "\"") != std::string::npos;
        };
        if (!of_portal) {
            ASSERT_TRUE(test::wait_until([&] { return asked(notifications, notifications_path, "Notify"); }, 60s));
            buses.emit_as_another(Bus::session, {notifications_path}, notifications, c.member, c.signature,
                                  c.values);
        } else {
            ASSERT_TRUE(test::wait_until([&] { return asked(portal, portal_path, "Inhibit"); }, 60s));
            std::smatch token;
            const std::string calls = buses.calls_to(Bus::session, portal, portal_path);
            ASSERT_TRUE(
                std::regex_search(calls, token, std::regex(R"re("handle_token"\s+variant\s+string "(\w+)")re")))
                << "no handle_token names the request: " << calls;
            buses.emit_as_another(
                Bus::session, {portal_request, "/org/freedesktop/portal/desktop/request/{peer}/" + token[1].str()},
                "org.freedesktop.portal.Request", c.member, c.signature, c.values);
        }
        const auto shown = [&] { return asked(file_manager, file_manager_path, "ShowItems"); };
        const auto screen_saver_asked = [&] { return asked(saver, saver_path, "Inhibit"); };
        switch (c.forged) {
            case Forged::click:
                EXPECT_FALSE(shown()) << "a forged click showed the pieces";
                break;
            case Forged::close:
                click(buses, "show-in-folder");
                EXPECT_TRUE(test::wait_until(shown, 10s)) << "a forged close took the action away";
                break;
            case Forged::grant:
                EXPECT_TRUE(test::wait_until(screen_saver_asked, 30s)) << "a forged grant was taken";
                break;
            case Forged::refusal:
                buses.call(Bus::session, portal, portal_path, "org.freedesktop.portal.Inhibit.Grant");
                EXPECT_FALSE(test::wait_until(screen_saver_asked, 10s)) << "a forged refusal was taken";
                break;
        }
    }
}

}  // namespace
}  // namespace vorlo
