// What the real program shows outside its window, on a session bus of the
// test's own with python3-dbusmock standing in for the notification daemon
// and the file manager: the progress on the launcher entry, and a word
// when a drop is done while the window is not the active one.

#include "support/media.h"
#include "support/private_buses.h"
#include "support/running_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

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
        const std::filesystem::path folder = dir / "My talks & more";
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
              "Show in folder", "urgency"}) {
            EXPECT_NE(notified.find(said), std::string::npos) << said << " not in " << notified;
        }
        EXPECT_NE(notified.find("My talks &amp; more"), std::string::npos) << "the body is not escaped markup";
        EXPECT_EQ(urgent, 0) << "the window did not ask for attention";

        click(buses, "show-in-folder");
        const std::string piece_uri = "file://" + (dir / "My%20talks%20%26%20more/talk_part000.mp4");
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

// Without a file manager on the bus, the action opens the folder of the
// pieces as a click on it would; a drop of several files is summed up.
TEST(OutsideTheWindow, WithoutAFileManagerTheActionOpensTheFolder) {
    PrivateBuses buses;
    start_notification_daemon(buses);
    test::TempDir dir;
    std::filesystem::create_directory(dir / "bin");
    test::write_script(dir / "bin/xdg-open", "echo \"$@\" > '" + (dir / "opened.txt") + "'");
    test::generate_video(dir / "talk.mkv", 10);
    std::ofstream(dir / "notes.mkv") << "not a video";
    std::vector<std::string> environment = buses.environment();
    environment.push_back("PATH=" + (dir / "bin") + ":/usr/bin:/bin");
    RunningProgram program(dir / "stderr.txt", {.environment = environment});
    test::ProgramInterp interp;
    activate(interp, false);
    ASSERT_EQ(RunningProgram::xdnd_send({"drop", test::title, dir / "talk.mkv", dir / "notes.mkv"}), 0);
    EXPECT_TRUE(test::wait_until(
        [&] {
            return buses.calls_to(Bus::session, notifications, notifications_path)
                       .find("1 of 2 files converted, 1 failed") != std::string::npos;
        },
        60s))
        << buses.calls_to(Bus::session, notifications, notifications_path);
    click(buses, "show-in-folder");
    EXPECT_TRUE(
        test::wait_until([&] { return test::read_file(dir / "opened.txt") == dir.path().string() + "\n"; }, 10s))
        << "the folder was not opened";
}

}  // namespace
}  // namespace vorlo
