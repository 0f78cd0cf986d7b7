// The real program under the test's X server: files dropped onto its window
// by a separate process over XDND, and the window closed as a window
// manager closes it.

#include "app/display_key.h"
#include "conversion/run_record.h"
#include "support/fuse_mounts.h"
#include "support/media.h"
#include "support/pieces_in_progress.h"
#include "support/processes.h"
#include "support/published_density.h"
#include "support/running_program.h"
#include "support/temp_dir.h"
#include "support/tk_session.h"
#include "support/unique_fd.h"
#include "system/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <set>
#include <thread>

namespace vorlo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::close_and_expect_success;
using test::expect_no_sanitizer_report;
using test::is_complete_piece;
using test::ProgramInterp;
using test::RunningProgram;
using test::Start;
using test::title;
using test::wait_until;

TEST(Program, ConvertsFilesDroppedFromAFileManager) {
    test::TempDir dir;
    const std::vector<std::string> names = {"a b.mkv", "{braced} x.mkv", "100% done.mkv", "Präsentation.mkv",
                                            "会议 记录.mkv"};
    test::generate_video(dir / "template.mkv", 2);
    std::vector<std::string> drop = {"drop", title};
    for (const auto& name : names) {
        fs::copy_file(dir / "template.mkv", dir / name);
        drop.push_back(dir / name);
    }
    RunningProgram program(dir / "stderr.txt");

    ASSERT_EQ(RunningProgram::xdnd_send(drop), 0);
    for (const auto& name : names) {
        const std::string piece = dir / (fs::path(name).stem().string() + "_part000.mp4");
        EXPECT_TRUE(wait_until([&] { return is_complete_piece(piece); }, 120s)) << piece;
    }
    ASSERT_TRUE(wait_until([&] { return !test::process_mentions(dir.path().string()); }, 60s));

    ASSERT_EQ(RunningProgram::xdnd_send({"close", title}), 0);
    const auto status = program.wait_for_exit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->succeeded()) << status->describe();
    expect_no_sanitizer_report(program.error_output());
}

// Drag sources that go away mid-drop or never hand over their files: the
// program carries on, says what happened in one line each, and still takes
// a drop, onto any part of its window. The end of a drop whose files never
// came is not told to the next drag from that window, nor to a new source
// that X gave a vanished one's window id.
TEST(Program, MisbehavingDragSourcesNeitherEndNorStallIt) {
    test::TempDir dir;
    test::generate_video(dir / "clip.mkv", 2);
    fs::copy_file(dir / "clip.mkv", dir / "edge.mkv");
    RunningProgram program(dir / "stderr.txt");

    for (const std::string mode : {"hover-then-vanish", "drop-then-vanish"}) {
        SCOPED_TRACE(mode);
        RunningProgram::xdnd_send({mode, title, dir / "clip.mkv"});
        EXPECT_FALSE(program.wait_for_exit(200ms).has_value()) << "the program ended";
    }
    ASSERT_EQ(RunningProgram::xdnd_send({"drag-again-after-no-data", title, dir / "clip.mkv"}), 0);
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));
    ASSERT_EQ(RunningProgram::xdnd_send({"drop-on-bottom-edge", title, dir / "edge.mkv"}), 0);
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "edge_part000.mp4"); }, 60s));

    ASSERT_EQ(RunningProgram::xdnd_send({"close", title}), 0);
    const auto status = program.wait_for_exit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->succeeded()) << status->describe();
    const std::string said = program.error_output();
    // Whether a vanished source's window is written to before or after it
    // goes is a race; when it is after, the error is ours to ignore.
    EXPECT_EQ(said.find("X Error of failed request"), std::string::npos) << said;
    EXPECT_EQ(said.find("while executing"), std::string::npos) << "a Tcl stack trace: " << said;
    expect_no_sanitizer_report(said);
}

// A part of the window that a drag is held over may go before the drop:
// the note under the status line goes with the last conversion. The drop
// is taken by what is under the pointer when it comes.
TEST(Program, ADropIsTakenWhereThePartOfTheWindowItWasHeldOverWentMeanwhile) {
    test::TempDir dir;
    test::generate_video(dir / "clip.mkv", 2);
    fs::copy_file(dir / "clip.mkv", dir / "held.mkv");
    fs::create_directory(dir / "bin");
    // The system's converter, whose conversions end once the test lets them.
    test::write_script(dir.path() / "bin" / "ffmpeg",
                       "case \" $* \" in *\" -i \"*) ;; *) exec /usr/bin/ffmpeg \"$@\";; esac\n"
                       "/usr/bin/ffmpeg \"$@\"\n"
                       "status=$?\n"
                       "while [ ! -e '" + (dir / "release") + "' ]; do sleep 0.05; done\n"
                       "exit $status");
    struct Release {
        std::string file;
        void operator()() const { std::ofstream(file).put('\n'); }
        ~Release() { (*this)(); }  // a failed test leaves no converter waiting
    } release{dir / "release"};
    Start start;
    start.environment = {"PATH=" + (dir / "bin") + ":/usr/bin:/bin"};
    RunningProgram program(dir / "stderr.txt", start);
    ProgramInterp interp;
    const auto note_shows = [&] {
        return interp.send("expr {[winfo exists .unheld_note] && [winfo ismapped .unheld_note]}") == "1";
    };

    ASSERT_EQ(RunningProgram::xdnd_send({"drop", title, dir / "clip.mkv"}), 0);
    ASSERT_TRUE(wait_until(note_shows, 30s)) << "no note under the status line";
    auto held = std::async(std::launch::async, [&] {
        return RunningProgram::xdnd_send({"hold-over-bottom-edge", title, dir / "held", dir / "go", dir / "held.mkv"});
    });
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "held"); }, 30s)) << "the drag was never taken";
    release();
    EXPECT_TRUE(wait_until([&] { return !note_shows(); }, 60s)) << "the note stayed";
    std::ofstream(dir / "go").put('\n');
    ASSERT_EQ(held.get(), 0);
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "held_part000.mp4"); }, 60s));
    close_and_expect_success(program);
}

// What a compositor's bridge from Wayland programs does differently from
// an X11 file manager, one way a row, and all of them at once as mutter's
// bridge does; each drop converts. A drop whose files never come is said
// in one line, in the window and on standard error.
TEST(Program, TakesDropsAsTheBridgesFromWaylandDeliverThem) {
    test::TempDir dir;
    test::generate_video(dir / "template.mkv", 1);
    RunningProgram program(dir / "stderr.txt");
    ProgramInterp interp;

    EXPECT_EQ(RunningProgram::xdnd_send({"drop-as", "fail-always", title, dir / "template.mkv"}), 2) << "taken";
    ASSERT_EQ(RunningProgram::xdnd_send({"wait", "Error"}), 0) << "no word in the window";
    const std::string shown = interp.send(".__tk__messagebox.msg cget -text");
    EXPECT_NE(shown.find("could not be read"), std::string::npos) << shown;
    EXPECT_NE(program.error_output().find("vorlo-video-cutter: " + shown + "\n"), std::string::npos)
        << program.error_output();
    interp.send(".__tk__messagebox.ok invoke");
    EXPECT_FALSE(fs::exists(dir / "template_part000.mp4"));

    const char* rows[] = {"leave-after-drop",
                          "plain-first",
                          "plain-only",
                          "late",
                          "incr",
                          "fail-first",
                          "plain-first,leave-after-drop,late,incr,fail-first"};
    int row = 0;
    for (const char* quirks : rows) {
        SCOPED_TRACE(quirks);
        const std::string name = "clip " + std::to_string(++row);
        fs::copy_file(dir / "template.mkv", dir / (name + ".mkv"));
        EXPECT_EQ(RunningProgram::xdnd_send({"drop-as", quirks, title, dir / (name + ".mkv")}), 0) << "not taken";
        EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / (name + "_part000.mp4")); }, 60s));
    }
}

TEST(Program, TakesFileUrisOfThisComputerOnly) {
    test::TempDir dir;
    test::generate_video(dir / "clip.mkv", 2);
    fs::create_directory(dir / "otherhost");
    test::generate_video(dir / "otherhost/x.mkv", 2);
    RunningProgram program(dir / "stderr.txt", {.working_folder = dir.path()});

    ASSERT_EQ(RunningProgram::xdnd_send({"drop-uris", title, "# a comment of two words",
                                         "file://localhost" + (dir / "clip.mkv"), "file://otherhost/x.mkv"}),
              0);
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));
    EXPECT_FALSE(fs::exists(dir / "otherhost/x_part000.mp4")) << "another computer's file was looked for here";
}

// A name that is not UTF-8 (a Latin-1 "ä", %E4 in the uri-list) is the very
// file the file manager named, even beside a file whose name reads the same.
TEST(Program, ADroppedNameThatIsNotUtf8ConvertsThatFileAndNoOther) {
    test::TempDir dir;
    const std::string latin1 = "Vortr\xE4g", utf8 = "Vortr\u00e4g";
    test::generate_video(dir / (latin1 + ".mkv"), 2);
    test::generate_video(dir / (utf8 + ".mkv"), 3);
    RunningProgram program(dir / "stderr.txt");

    ASSERT_EQ(RunningProgram::xdnd_send({"drop-uris", title, "file://" + (dir / "Vortr%E4g.mkv")}), 0);
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / (latin1 + "_part000.mp4")); }, 60s));
    EXPECT_NEAR(test::probe(dir / (latin1 + "_part000.mp4")).duration, 2, 0.5);
    EXPECT_FALSE(fs::exists(dir / (utf8 + "_part000.mp4"))) << "the other file was converted";
}

// The converter's guard outlives the window and moves the pieces into place
// once the converter has finished; an earlier piece beyond the run's count
// is never touched, and nothing of the program's own stays beside them.
TEST(Program, ClosingWhileConvertingEndsAtOnceAndTheConverterFinishes) {
    test::TempDir dir;
    const std::string source = dir / "long talk.mkv";
    test::generate_video(source, 240);
    std::ofstream(dir / "long talk_part007.mp4") << "earlier";
    RunningProgram program(dir / "stderr.txt");

    ASSERT_EQ(RunningProgram::xdnd_send({"drop", title, source}), 0);
    const std::string piece = dir / "long talk_part000.mp4";
    ASSERT_TRUE(wait_until([&] { return test::written_in_progress(dir.path(), "long talk_part000.mp4"); }, 60s));

    // "At once" is a matter of behaviour, not of a stopwatch: the program
    // ends while its converter still runs.
    ASSERT_EQ(RunningProgram::xdnd_send({"close", title}), 0);
    const auto status = program.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(test::process_mentions(source)) << "the program waited for its converter";
    EXPECT_TRUE(status->succeeded()) << status->describe();
    expect_no_sanitizer_report(program.error_output());
    EXPECT_FALSE(fs::exists(piece)) << "a piece stood under its name before it was whole";

    ASSERT_TRUE(wait_until([&] { return !test::process_mentions(source); }, 120s));
    const auto info = test::probe(piece);
    EXPECT_EQ(info.height, 720);
    EXPECT_NEAR(info.duration, 240, 2);
    EXPECT_EQ(test::read_file(dir / "long talk_part007.mp4"), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4)
        << "something of the run stayed";  // the source, two pieces, the error file
}

// --- Files given on the command line, by "Open With" or a later start ---

// The socket a window listens on for the later starts of its user on this
// display, in the runtime folder `runtime`.
fs::path channel_socket(const fs::path& runtime) {
    return runtime / "vorlo-video-cutter" / ("display-" + display_key(std::getenv("DISPLAY")));
}

// This display as another spelling of DISPLAY names it: ":99" as "unix:99.0".
std::string display_spelled_otherwise() {
    const std::string display = std::getenv("DISPLAY");
    return (display.starts_with(':') ? "unix" : "") + display +
           (display.find('.') == std::string::npos ? ".0" : "");
}

sockaddr_un unix_address(const fs::path& address) {
    sockaddr_un target{};
    target.sun_family = AF_UNIX;
    std::strncpy(target.sun_path, address.c_str(), sizeof target.sun_path - 1);
    return target;
}

// A socket of the test's own at `address`: listening (yet never answering)
// while it lives, or left behind closed when `listening` is false.
test::UniqueFd make_socket(const fs::path& address, bool listening) {
    fs::create_directories(address.parent_path());
    fs::permissions(address.parent_path(), fs::perms::owner_all);
    test::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un target = unix_address(address);
    EXPECT_EQ(bind(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target), 0) << address;
    if (listening) {
        EXPECT_EQ(listen(fd.get(), 4), 0);
    } else {
        fd.reset();
    }
    return fd;
}

// Sends `message` on the channel at `address` as a misbehaving peer
// would, and returns whatever came back before the window closed it.
std::string send_raw(const fs::path& address, const std::string& message, bool send_nothing = false) {
    test::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un target = unix_address(address);
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return "no connection";
    if (!send_nothing) {
        send(fd.get(), message.data(), message.size(), MSG_NOSIGNAL);
        shutdown(fd.get(), SHUT_WR);
    }
    std::string reply;
    char buffer[64];
    for (ssize_t got; (got = recv(fd.get(), buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, got);
    return reply;
}

// Sends a request as a later start does, and confirms it once answered.
std::string send_request(const fs::path& address, const std::string& request) {
    test::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un target = unix_address(address);
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return "no connection";
    send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
    char answer[6] = {};
    if (recv(fd.get(), answer, sizeof answer, MSG_WAITALL) != sizeof answer) return "no answer";
    send(fd.get(), "go\n", 3, MSG_NOSIGNAL);
    return std::string(answer, sizeof answer);
}

// Arguments are read against the folder the program starts in; a name of
// no file fails as a dropped one would and the batch goes on.
TEST(Program, ConvertsTheFilesItIsStartedWith) {
    test::TempDir dir;
    test::generate_video(dir / "clip one.mkv", 2);
    RunningProgram program(dir / "stderr.txt",
                           {.arguments = {"missing.mkv", "clip one.mkv"}, .working_folder = dir.path()});

    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip one_part000.mp4"); }, 60s));
    close_and_expect_success(program);
}

// The program's own words: help and version on standard output, a word
// that is no option refused in one line with status 2, and a file whose
// name begins with '-' converted when named after --.
TEST(Program, KnowsItsOptionsAndTakesAnyFileAfterTheirEnd) {
    test::TempDir dir;
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string output_starts, errors_start;
    } cases[] = {
        {{"--help"}, 0, "Usage: vorlo-video-cutter [OPTION]... [--] [FILE]...\n", ""},
        {{"--version"}, 0, "vorlo-video-cutter ", ""},
        {{"-dash.mkv"}, 2, "", "vorlo-video-cutter: unknown option '-dash.mkv'"},
        {{"--verbose", "clip.mkv"}, 2, "", "vorlo-video-cutter: unknown option '--verbose'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> argv = {
            "/bin/sh", "-c",
            std::string(VORLO_PROGRAM) + " \"$@\" >'" + (dir / "out.txt") + "' 2>'" + (dir / "err.txt") + "'",
            "sh"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ExitStatus status = run_process(argv);
        EXPECT_EQ(status.number, c.status) << status.describe();
        EXPECT_TRUE(test::read_file(dir / "out.txt").starts_with(c.output_starts))
            << test::read_file(dir / "out.txt");
        const std::string errors = test::read_file(dir / "err.txt");
        EXPECT_TRUE(errors.starts_with(c.errors_start)) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), c.status == 2 ? 1 : 0) << errors;
    }

    test::generate_video(dir / "-dash.mkv", 2);
    RunningProgram program(dir / "stderr.txt", {.arguments = {"--", "-dash.mkv"}, .working_folder = dir.path()});
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "-dash_part000.mp4"); }, 60s));
    close_and_expect_success(program);
}

// The first window takes over a channel that a crashed window left behind;
// a later start with files hands them over and ends, one without files
// opens a second window; the channel is this user's alone, and taken over
// by the time the window can be seen.
TEST(Program, ALaterStartHandsItsFilesToTheOpenWindowAndEnds) {
    test::TempDir dir, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    test::generate_video(dir / "clip.mkv", 2);
    make_socket(channel_socket(runtime.path()), false);
    RunningProgram first(dir / "first.txt", {.runtime_folder = runtime.path()});

    const fs::path channel = channel_socket(runtime.path());
    EXPECT_EQ(fs::status(channel).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(channel.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    // However DISPLAY spells the same display, the window is met there.
    RunningProgram second(dir / "second.txt", {.arguments = {"clip.mkv"},
                                               .working_folder = dir.path(),
                                               .runtime_folder = runtime.path(),
                                               .opens_window = false,
                                               .environment = {"DISPLAY=" + display_spelled_otherwise()}});
    const auto status = second.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the later start opened a window of its own";
    EXPECT_TRUE(status->succeeded()) << status->describe();
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));

    RunningProgram third(dir / "third.txt", {.runtime_folder = runtime.path(), .opens_window = false});
    EXPECT_EQ(RunningProgram::xdnd_send({"count", title, "2"}), 0) << "a start without files opens a window";
    expect_no_sanitizer_report(first.error_output());
}

// Watches the startup messages and the requests to come forward on the
// test's display, as a launcher and a window manager do, for a minute.
class StartupWatch {
public:
    explicit StartupWatch(const fs::path& log)
        : log_(log), pid_(test::spawn_like_desktop({XDND_SEND, "startup-watch", "60"}, log)) {
        EXPECT_TRUE(wait_until([&] { return said().starts_with("ready"); }, 10s)) << "the watch never started";
    }
    ~StartupWatch() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string said() const { return test::read_file(log_); }
    bool heard(const std::string& line) const {
        return wait_until([&] { return said().find(line + "\n") != std::string::npos; }, 30s);
    }

private:
    fs::path log_;
    pid_t pid_;
};

// The launcher's busy cursor ends when the window shows: its launch is
// said to be complete by its id (quoted, as an application's name in it
// may hold a space or a quote), and no child of the program inherits it.
TEST(Program, ItsLaunchIsCompleteOnceTheWindowShowsAndNoChildTakesItsId) {
    test::TempDir dir;
    const StartupWatch watch(dir / "watch.txt");
    RunningProgram program(dir / "stderr.txt",
                           {.environment = {R"(DESKTOP_STARTUP_ID=vorlo-test/Video "Cutter"/1-2-host_TIME42)"}});
    EXPECT_TRUE(watch.heard(R"(startup remove: ID="vorlo-test/Video \"Cutter\"/1-2-host_TIME42")"))
        << watch.said();
    ProgramInterp interp;
    EXPECT_EQ(interp.send("info exists ::env(DESKTOP_STARTUP_ID)"), "0")
        << "children would take the launch as theirs";
    close_and_expect_success(program);
}

// A launch whose files go to the open window: the window comes forward as
// that launch's (its id on the window, the launch's time to the window
// manager), and the launcher hears that it is complete.
TEST(Program, ALaunchThatHandsItsFilesOverBringsTheOpenWindowForwardAsItsOwn) {
    test::TempDir dir, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    test::generate_video(dir / "clip.mkv", 2);
    RunningProgram first(dir / "first.txt", {.runtime_folder = runtime.path()});
    const StartupWatch watch(dir / "watch.txt");

    RunningProgram second(dir / "second.txt", {.arguments = {dir / "clip.mkv"},
                                               .runtime_folder = runtime.path(),
                                               .opens_window = false,
                                               .environment = {"DESKTOP_STARTUP_ID=vorlo-test/second_TIME99"}});
    const auto status = second.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the later start opened a window of its own";
    EXPECT_TRUE(watch.heard("active 99 vorlo-test/second_TIME99")) << watch.said();
    EXPECT_TRUE(watch.heard(R"(startup remove: ID="vorlo-test/second_TIME99")")) << watch.said();
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));
    close_and_expect_success(first);
}

// A start given files just as the open window closes: the files are
// converted, by that window if it took them before it began to close, or
// else by a window of the start's own; never taken and then dropped.
TEST(Program, FilesHandedOverAsTheWindowClosesAreConverted) {
    test::TempDir dir, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    test::generate_video(dir / "clip.mkv", 2);
    for (const auto delay : {0ms, 10ms, 50ms, 200ms}) {
        SCOPED_TRACE(std::to_string(delay.count()) + " ms after the close");
        fs::remove(dir / "clip_part000.mp4");
        RunningProgram closing(dir / "closing.txt", {.runtime_folder = runtime.path()});
        ASSERT_EQ(RunningProgram::xdnd_send({"close", title}), 0);
        std::this_thread::sleep_for(delay);
        RunningProgram later(dir / "later.txt", {.arguments = {"clip.mkv"},
                                                 .working_folder = dir.path(),
                                                 .runtime_folder = runtime.path(),
                                                 .opens_window = false});
        EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s))
            << "the files were lost";
        ASSERT_TRUE(closing.wait_for_exit(10s).has_value()) << "the closing window did not end";
        if (!later.wait_for_exit(0ms)) close_and_expect_success(later);
        expect_no_sanitizer_report(closing.error_output() + later.error_output());
    }
}

// What is not a list of files is ignored, each with a line on standard
// error, and the channel still serves a proper start afterwards.
TEST(Program, IgnoresWhatIsNotAListOfFilesOnItsChannel) {
    test::TempDir dir, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    test::generate_video(dir / "clip.mkv", 2);
    RunningProgram program(dir / "stderr.txt", {.runtime_folder = runtime.path()});
    const fs::path channel = channel_socket(runtime.path());

    const std::string header = "vorlo-video-cutter open 2\n";
    const struct {
        const char* what;
        std::string message;
    } unwelcome[] = {
        {"noise", "GET / HTTP/1.0\r\n\r\n"},
        {"a relative path", header + "clip.mkv" + std::string(1, '\0')},
        {"an unended path", header + dir / "clip.mkv"},
        {"no paths", header},
        {"more than the limit", header + std::string(2 * 1024 * 1024, '/')},
        {"a launch's id that is none", "vorlo-video-cutter open 3\nlaunch\x1b]0;x" + std::string(1, '\0') +
                                           dir / "clip.mkv" + std::string(2, '\0')},
    };
    for (const auto& message : unwelcome) {
        SCOPED_TRACE(message.what);
        EXPECT_EQ(send_raw(channel, message.message), "");
    }
    EXPECT_EQ(send_raw(channel, "", true), "") << "a silent peer was not let go";

    const std::string said = program.error_output();
    std::size_t ignored = 0;
    for (std::size_t at = 0; (at = said.find("vorlo-video-cutter: ignored", at)) != std::string::npos; ++at)
        ++ignored;
    EXPECT_EQ(ignored, std::size(unwelcome) + 1) << said;
    EXPECT_FALSE(fs::exists(dir / "clip_part000.mp4"));

    EXPECT_EQ(send_request(channel, header + dir / "clip.mkv" + std::string(2, '\0')), "taken\n");
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));
    close_and_expect_success(program);
}

TEST(Program, OpensItsOwnWindowWhenTheOpenOneDoesNotAnswer) {
    test::TempDir dir, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    test::generate_video(dir / "clip.mkv", 2);
    const test::UniqueFd stuck = make_socket(channel_socket(runtime.path()), true);

    RunningProgram program(dir / "stderr.txt",
                           {.arguments = {dir / "clip.mkv"}, .runtime_folder = runtime.path()});
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));
    close_and_expect_success(program);
}

// Ctrl+C in a terminal, a kill, a hang-up at logout: each goes to the
// program's process group, and the program ends as Cancel would end its
// conversion (the converter stopped, its piece gone, the earlier piece as it
// was, the channel removed), then as the signal ends it.
TEST(Program, ASignalFromTheTerminalLeavesNoBrokenPieceAndEndsAsTheSignalWould) {
    test::TempDir media;
    test::generate_video(media / "talk.mkv", 240);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        test::TempDir dir, runtime;
        fs::permissions(runtime.path(), fs::perms::owner_all);
        fs::copy_file(media / "talk.mkv", dir / "talk.mkv");
        std::ofstream(dir / "talk_part000.mp4") << "earlier";
        RunningProgram program(dir / "stderr.txt",
                               {.arguments = {dir / "talk.mkv"}, .runtime_folder = runtime.path()});
        ASSERT_TRUE(wait_until([&] { return test::written_in_progress(dir.path(), "talk_part000.mp4"); }, 60s))
            << "the converter never started its piece";
        ASSERT_TRUE(fs::exists(channel_socket(runtime.path())));

        program.signal_group(signal);
        const auto status = program.wait_for_exit(10s);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_EQ(status->ending, ExitStatus::Ending::signalled) << status->describe();
        EXPECT_EQ(status->number, signal) << status->describe();
        EXPECT_FALSE(test::process_mentions(dir / "talk.mkv")) << "the converter runs on";
        EXPECT_EQ(test::read_file(dir / "talk_part000.mp4"), "earlier");
        // The source, its earlier piece, the error file, and the hidden
        // work folder kept for the next start to go on from, with no piece
        // (none was whole).
        std::vector<fs::path> beside;
        for (const auto& entry : fs::directory_iterator(dir.path())) beside.push_back(entry.path());
        EXPECT_EQ(beside.size(), 4u) << "something of the run stayed beside the source";
        for (const fs::path& entry : beside) {
            if (entry.filename().string().starts_with(".vorlo-video-cutter-")) {
                EXPECT_TRUE(fs::is_empty(entry));
            }
        }
        EXPECT_FALSE(fs::exists(channel_socket(runtime.path()))) << "the channel stayed";
        expect_no_sanitizer_report(program.error_output());
    }
}

// A network share whose server stops answering holds up only what is on
// it: the record of a run killed there waits while the window, a file from
// elsewhere and a signal go on as ever; a signal ends the program even while
// a conversion from the share hangs; a later start offers both runs, kept
// as interrupted, once the share answers again, and gives them up.
TEST(Program, AShareThatStopsAnsweringHoldsUpNothingElse) {
    if (const std::string why = test::why_no_fuse(test::share_helper); !why.empty()) GTEST_SKIP() << why;
    test::TempDir served, dir, state;
    test::Share share(served.path());
    const std::string work = ".vorlo-video-cutter-00000000000000ab";
    fs::create_directory(share.path() / work);
    std::ofstream(share / (work + "/talk_part000.mp4")) << "half";
    std::ofstream(share / "talk.mkv") << "video";
    const fs::path records = state.path() / "vorlo-video-cutter" / "runs";
    fs::create_directories(records);
    std::ofstream(records / "0000000000000001.run")
        << "vorlo-video-cutter run 2\n"
        << "source" << '\0' << share / "talk.mkv" << '\0' << "work" << '\0' << work << '\0';
    test::generate_video(dir / "clip.mkv", 2);
    test::generate_video(served / "long.mkv", 240);
    // A finished run of the local file that a crash left, whose record comes
    // after the share's: it is settled for the drop of its file, not held
    // up behind the share, and the drop is not refused for it.
    const std::string clip_work = ".vorlo-video-cutter-00000000000000cd";
    fs::create_directory(dir.path() / clip_work);
    std::ofstream(dir / (clip_work + "/clip_part001.mp4")) << "left by a crash";
    std::ofstream(records / "0000000000000002.run")
        << "vorlo-video-cutter run 2\n"
        << "source" << '\0' << dir / "clip.mkv" << '\0' << "work" << '\0' << clip_work << '\0' << "finished" << '\0';
    const std::vector<std::string> own_state = {"XDG_STATE_HOME=" + state.path().string()};
    const auto end_by_signal = [](RunningProgram& program) {
        program.signal_group(SIGTERM);
        const auto status = program.wait_for_exit(10s);
        ASSERT_TRUE(status.has_value()) << "a signal did not end the program";
        EXPECT_EQ(status->number, SIGTERM) << status->describe();
    };

    share.stop_answering();
    {
        RunningProgram program(dir / "stderr.txt", {.arguments = {dir / "clip.mkv"}, .environment = own_state});
        EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s))
            << program.error_output();
        EXPECT_EQ(test::read_file(dir / "clip_part001.mp4"), "left by a crash");
        EXPECT_FALSE(fs::exists(dir.path() / clip_work));
        end_by_signal(program);
    }
    share.answer_again();
    EXPECT_EQ(test::read_file(share / (work + "/talk_part000.mp4")), "half") << "settled out of reach?";
    {
        RunningProgram program(dir / "stderr.txt", {.arguments = {share / "long.mkv"}, .environment = own_state});
        ASSERT_TRUE(wait_until([&] { return test::written_in_progress(share.path(), "long_part000.mp4"); }, 60s));
        share.stop_answering();
        end_by_signal(program);
    }
    share.answer_again();

    // Both runs from the share were interrupted: given up here, nothing of
    // them stays.
    RunningProgram next(dir / "next.txt", {.environment = own_state});
    ProgramInterp interp;
    ASSERT_TRUE(wait_until([&] { return interp.send("winfo exists .interrupted") == "1"; }, 30s));
    interp.send(".interrupted.discard invoke");
    const auto settled = [&] {
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(served.path())) left.insert(entry.path().filename());
        return left == std::set<std::string>{"long.mkv", "talk.mkv"} &&
               !fs::exists(records / "0000000000000001.run");
    };
    EXPECT_TRUE(wait_until(settled, 30s)) << "a run was never settled";
    close_and_expect_success(next);
}

// The window is mapped once, already titled and sized: a window manager
// places a window by the size it first sees, and a flash of a bare window
// is the first thing a user would see.
TEST(Program, TheWindowIsMappedOnceAlreadyTitledAndSized) {
    test::TempDir dir;
    const pid_t manager = test::spawn_like_desktop({XDND_SEND, "manage", "15"}, dir / "maps.txt");
    ASSERT_TRUE(wait_until([&] { return test::read_file(dir / "maps.txt").starts_with("ready"); }, 10s));
    {
        RunningProgram program(dir / "stderr.txt");
        close_and_expect_success(program);
    }
    kill(manager, SIGTERM);
    waitpid(manager, nullptr, 0);
    EXPECT_EQ(test::read_file(dir / "maps.txt"), "ready\nmap " + title + " 600x400\n");
}

// --- The window's conveniences, read back from the running program ---

// Cancel during the first of three files, with a piece of an earlier run
// beside the second: the real converter stops, its piece goes, the earlier
// piece and the sources stay, the rest is skipped, one notice says so. The
// row meanwhile shows the long name shortened, clear of the next column.
TEST(Program, ARowsCancelStopsTheRealConverterAndItsLongNameFits) {
    test::TempDir dir;
    const std::string long_name = "Vortrag \u00dcbung 3 \u2013 eine sehr lange Aufzeichnung der Vorlesung.mkv";
    test::generate_video(dir / long_name, 240);
    test::generate_video(dir / "b.mkv", 2);
    test::generate_video(dir / "c.mkv", 2);
    std::ofstream(dir / "b_part000.mp4") << "earlier";
    RunningProgram program(dir / "stderr.txt");
    ProgramInterp interp;

    ASSERT_EQ(RunningProgram::xdnd_send({"drop", title, dir / long_name, dir / "b.mkv", dir / "c.mkv"}), 0);
    const std::string piece_name = fs::path(long_name).stem().string() + "_part000.mp4", piece = dir / piece_name;
    ASSERT_TRUE(wait_until([&] { return test::written_in_progress(dir.path(), piece_name); }, 60s));

    const std::string cancel = interp.send("::vorlo_test::find . Button -text Cancel");
    ASSERT_FALSE(cancel.empty()) << "the row has no Cancel button";
    const std::string row = interp.send("winfo parent " + cancel);
    const std::string shown = interp.send(row + ".name cget -text");
    const auto cut = shown.find("\u2026");
    EXPECT_TRUE(cut > 0 && cut != std::string::npos && long_name.starts_with(shown.substr(0, cut)) &&
                shown.ends_with(".mkv"))
        << shown;
    EXPECT_LE(std::stoi(interp.send("expr {[winfo x " + row + ".name] + [winfo width " + row + ".name]}")),
              std::stoi(interp.send("winfo x " + row + ".place")))
        << "the name runs into the next column";

    interp.send(cancel + " invoke");
    EXPECT_EQ(RunningProgram::xdnd_send({"wait", "Cancelled"}), 0) << "no notice";
    EXPECT_EQ(interp.send(".__tk__messagebox.msg cget -text"), "Cancelled: " + long_name);
    EXPECT_TRUE(wait_until([&] { return !test::process_mentions(dir / long_name); }, 10s))
        << "the converter runs on";
    EXPECT_FALSE(fs::exists(piece)) << "the cancelled conversion's piece stayed";
    EXPECT_EQ(test::read_file(dir / "b_part000.mp4"), "earlier");
    EXPECT_FALSE(fs::exists(dir / "c_part000.mp4")) << "the rest of the batch was not skipped";
    EXPECT_NEAR(test::probe(dir / long_name).duration, 240, 1) << "the source was touched";
}

// --- A drop interrupted (killed, a logout) comes back at the next start ---

// The runs a window of `state` records, with their notes.
std::vector<RecordedRun> recorded_runs(const test::TempDir& state) {
    return RunRecords(state.path() / "vorlo-video-cutter/runs").look().runs();
}

// Whether the records folder of `state` still holds a run or a drop.
bool anything_kept(const test::TempDir& state) {
    for (const auto& entry : fs::directory_iterator(state.path() / "vorlo-video-cutter/runs")) {
        if (entry.path().extension() == ".run" || entry.path().extension() == ".drop") return true;
    }
    return false;
}

// The window, its guard and its converter end together during the third
// piece of a drop's first file (killed, or each sent SIGTERM as a logout
// does); the next start shows what was interrupted and waits for the user's
// word. A file without earlier pieces has each piece in place as soon as
// it is whole, and the row counts them; Resume goes on from the last whole
// piece, the pieces before it byte for byte as they were, and converts the
// rest of the drop. Where an earlier piece is at stake it stays until the
// end; Discard leaves it as it was and nothing of the run.
TEST(Program, AnInterruptedDropComesBackAtTheNextStartToResumeOrDiscard) {
    test::TempDir media;
    test::generate_video(media / "talk.mkv", 40 * 60, "1");  // few frames: three pieces take seconds
    const struct {
        int signal;
        const char* choice;
    } cases[] = {{SIGKILL, "resume"}, {SIGTERM, "discard"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        test::TempDir dir, state;
        fs::copy_file(media / "talk.mkv", dir / "talk.mkv");
        test::generate_video(dir / "short.mkv", 2);
        const bool earlier = std::string(c.choice) == "discard";
        if (earlier) std::ofstream(dir / "talk_part000.mp4") << "earlier";
        const std::vector<std::string> environment = {"XDG_STATE_HOME=" + state.path().string()};
        std::vector<RecordedRun> runs;
        {
            RunningProgram first(dir / "first.txt", {.arguments = {dir / "talk.mkv", dir / "short.mkv"},
                                                     .environment = environment});
            ASSERT_TRUE(wait_until(
                [&] { return !(runs = recorded_runs(state)).empty() && runs.front().closed.size() >= 2; }, 250s))
                << "two pieces were never noted";
            if (!earlier) {
                EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "talk_part001.mp4"); }, 10s))
                    << "the pieces waited for the whole file";
                ProgramInterp there;
                EXPECT_TRUE(wait_until([&] { return there.send(".batch1.place cget -text") == "2 pieces ready, 1 of 2"; },
                                       10s))
                    << there.send(".batch1.place cget -text");
            } else {
                EXPECT_EQ(test::read_file(dir / "talk_part000.mp4"), "earlier");
                EXPECT_FALSE(fs::exists(dir / "talk_part001.mp4"));
            }
            std::vector<pid_t> session = test::processes_mentioning(dir.path().string());
            session.push_back(first.pid());
            for (const pid_t process : session) kill(process, c.signal);
            ASSERT_TRUE(first.wait_for_exit(15s).has_value()) << "the window did not end";
            ASSERT_TRUE(wait_until([&] { return test::processes_mentioning(dir.path().string()).empty(); }, 15s));
        }
        runs = recorded_runs(state);
        ASSERT_EQ(runs.size(), 1u) << "the run's record was not left";
        ASSERT_EQ(runs.front().closed.size(), 2u);
        const fs::path work = dir.path() / runs.front().work_folder;
        const fs::path kept_in = earlier ? work : dir.path();
        const std::string closed[] = {test::read_file(kept_in / "talk_part000.mp4"),
                                      test::read_file(kept_in / "talk_part001.mp4")};
        const auto done = runs.front().closed[0].length + runs.front().closed[1].length;

        RunningProgram next(dir / "next.txt", {.environment = environment});
        ProgramInterp interp;
        ASSERT_TRUE(wait_until([&] { return interp.send("winfo exists .interrupted") == "1"; }, 30s)) << "no row";
        EXPECT_EQ(interp.send(".interrupted.text cget -text"),
                  "Interrupted: talk.mkv and 1 more file (" +
                      std::to_string(std::chrono::duration_cast<std::chrono::minutes>(done).count()) +
                      " min of 40 min done)");
        EXPECT_FALSE(fs::exists(dir / "talk_part002.mp4")) << "it went on without the user's word";
        if (earlier) {
            EXPECT_EQ(test::read_file(dir / "talk_part000.mp4"), "earlier");
        }
        interp.send(std::string(".interrupted.") + c.choice + " invoke");
        EXPECT_EQ(interp.send("winfo exists .interrupted"), "0");
        ASSERT_TRUE(wait_until([&] { return !anything_kept(state); }, 200s)) << "the interrupted run stayed";
        EXPECT_FALSE(fs::exists(work));
        if (std::string(c.choice) == "discard") {
            EXPECT_EQ(test::read_file(dir / "talk_part000.mp4"), "earlier");
            EXPECT_FALSE(fs::exists(dir / "talk_part001.mp4"));
            EXPECT_FALSE(fs::exists(dir / "short_part000.mp4"));
        } else {
            ASSERT_TRUE(wait_until([&] { return is_complete_piece(dir / "short_part000.mp4"); }, 60s))
                << "the rest of the drop was not converted";
            ASSERT_TRUE(is_complete_piece(dir / "talk_part002.mp4")) << next.error_output();
            double total = 0;
            int frames = 0;
            for (int n = 0; n < 3; ++n) {
                const std::string piece = dir / ("talk_part00" + std::to_string(n) + ".mp4");
                if (n < 2) {
                    EXPECT_TRUE(test::read_file(piece) == closed[n]) << piece << " changed";
                }
                total += test::probe(piece).video_duration;
                frames += test::frame_count(piece);
            }
            EXPECT_FALSE(fs::exists(dir / "talk_part003.mp4"));
            EXPECT_NEAR(total, 40 * 60, 0.1);
            EXPECT_NEAR(frames, 40 * 60, 1) << "frames lost or repeated at the seam";
        }
        close_and_expect_success(next);
    }
}

// Opens the chooser with Ctrl+O and chooses `path`, typed into the entry
// beside its Open button.
void choose_with_ctrl_o(ProgramInterp& interp, const std::string& path) {
    interp.send_async("focus -force .; update; event generate . <Control-o>");
    ASSERT_EQ(RunningProgram::xdnd_send({"wait", "Choose videos"}), 0) << "no chooser";
    interp.send(
        "set open [::vorlo_test::find . TButton -text Open]\n"
        "set entry [::vorlo_test::find [winfo parent $open] TEntry -state normal]\n"
        "$entry delete 0 end\n"
        "$entry insert 0 {" +
        path +
        "}\n"
        "$open invoke");
}

// Ctrl+O opens the system's chooser; the file chosen is a batch, and a
// chooser cancelled starts nothing.
TEST(Program, CtrlOOpensTheChooserAndTheChosenFilesAreABatch) {
    test::TempDir dir;
    test::generate_video(dir / "clip.mkv", 2);
    RunningProgram program(dir / "stderr.txt");
    ProgramInterp interp;

    choose_with_ctrl_o(interp, dir / "clip.mkv");
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));
    ASSERT_TRUE(
        wait_until([&] { return interp.send(".status_line cget -text") == "Done! Ready for more."; }, 30s));
    fs::remove(dir / "clip_part000.mp4");

    interp.send_async("focus -force .; update; event generate . <Control-o>");
    ASSERT_EQ(RunningProgram::xdnd_send({"wait", "Choose videos"}), 0) << "no chooser";
    interp.send("[::vorlo_test::find . TButton -text Cancel] invoke");
    EXPECT_EQ(RunningProgram::xdnd_send({"count", "Choose videos", "0"}), 0) << "the chooser stayed open";
    EXPECT_EQ(interp.send(".status_line cget -text"), "Done! Ready for more.") << "a batch started";
    EXPECT_FALSE(fs::exists(dir / "clip_part000.mp4"));
}

// The chooser shows a name that is not UTF-8 as a look-alike ("d\xe4.mkv"
// as "dä.mkv"): where a UTF-8 "dä.mkv" stands beside it, the choice could
// mean either, and is refused by name; neither converts.
TEST(Program, AChoiceThatALookAlikeNameMakesUnclearIsRefused) {
    test::TempDir dir, media;
    test::generate_video(media / "clip.mkv", 2);
    const std::string raw = "d\xe4", shown = "d\u00e4";
    fs::copy_file(media / "clip.mkv", dir / (raw + ".mkv"));
    RunningProgram program(dir / "stderr.txt");
    ProgramInterp interp;
    fs::copy_file(media / "clip.mkv", dir / (shown + ".mkv"));
    choose_with_ctrl_o(interp, dir / (shown + ".mkv"));
    EXPECT_EQ(RunningProgram::xdnd_send({"wait", "Error"}), 0) << "no refusal";
    EXPECT_NE(interp.send(".__tk__messagebox.msg cget -text").find(shown + ".mkv: more than one file"),
              std::string::npos);
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(fs::exists(dir / (raw + "_part000.mp4")));
    EXPECT_FALSE(fs::exists(dir / (shown + "_part000.mp4")));
}

// Files dragged over the drop area make it look ready, and it looks as
// before once they leave or are dropped: enter, leave, enter, drop.
TEST(Program, TheDropAreaShowsItWillTakeFilesAndThenLooksAsBefore) {
    test::TempDir dir;
    test::generate_video(dir / "clip.mkv", 2);
    RunningProgram program(dir / "stderr.txt");
    ProgramInterp interp;
    const std::string own_look = interp.send(".drop_area cget -bg");
    // Traced, so that the commands' answers stay as they are.
    interp.send(
        "set ::vorlo_test::looks {}\n"
        "proc ::vorlo_test::look args {lappend ::vorlo_test::looks [.drop_area cget -bg]}\n"
        "trace add execution vorlo_drag_over leave ::vorlo_test::look\n"
        "trace add execution vorlo_drop leave ::vorlo_test::look");

    ASSERT_EQ(RunningProgram::xdnd_send({"leave-return-drop", title, dir / "clip.mkv"}), 0);
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));
    EXPECT_EQ(interp.send("set ::vorlo_test::looks"),
              "lightsteelblue " + own_look + " lightsteelblue " + own_look);
    EXPECT_EQ(interp.send(".drop_area cget -bg"), own_look);
}

// Without a runtime folder (su, a bare window manager) the windows meet in
// a folder of the user's own under the temporary folder; one that another
// user owns is never used, and each start then opens its own window.
TEST(Program, WithoutARuntimeFolderTheWindowsMeetInAPrivateTemporaryFolder) {
    test::TempDir dir, temporary;
    test::generate_video(dir / "clip.mkv", 2);
    const std::vector<std::string> environment = {"XDG_RUNTIME_DIR=", "TMPDIR=" + temporary.path().string()};
    RunningProgram first(dir / "first.txt", {.environment = environment});
    const fs::path folder = temporary.path() / ("vorlo-video-cutter-" + std::to_string(geteuid()));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    RunningProgram second(dir / "second.txt",
                          {.arguments = {dir / "clip.mkv"}, .opens_window = false, .environment = environment});
    const auto status = second.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the later start opened a window of its own";
    EXPECT_TRUE(status->succeeded()) << status->describe();
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));
    close_and_expect_success(first);
}

TEST(Program, AFolderOfAnotherUserIsNeverWhereTheWindowsMeet) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder that another user owns";
    test::TempDir dir, foreign;
    test::generate_video(dir / "clip.mkv", 2);
    const fs::path planted = foreign.path() / ("vorlo-video-cutter-" + std::to_string(geteuid()));
    fs::create_directory(planted);
    ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
    const std::vector<std::string> planted_environment = {"XDG_RUNTIME_DIR=", "TMPDIR=" + foreign.path().string()};
    RunningProgram third(dir / "third.txt", {.environment = planted_environment});
    RunningProgram fourth(
        dir / "fourth.txt",
        {.arguments = {dir / "clip.mkv"}, .opens_window = false, .environment = planted_environment});
    EXPECT_EQ(RunningProgram::xdnd_send({"count", title, "2"}), 0) << "a start used another user's folder";
    EXPECT_TRUE(fs::is_empty(planted));
}

// A flood of connections, more than select() can watch, neither ends the
// window nor keeps a proper start out once it is over.
TEST(Program, AFloodOnItsChannelNeitherEndsItNorShutsOutALaterStart) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlimit before = files;
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);  // the program inherits it: room for more than FD_SETSIZE
    test::TempDir dir, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    test::generate_video(dir / "clip.mkv", 2);
    RunningProgram program(dir / "stderr.txt", {.runtime_folder = runtime.path()});
    setrlimit(RLIMIT_NOFILE, &before);
    const fs::path channel = channel_socket(runtime.path());

    std::vector<test::UniqueFd> flood;
    const sockaddr_un target = unix_address(channel);
    for (int i = 0; i < 1100; ++i) {
        test::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
            flood.push_back(std::move(fd));
        }
    }
    EXPECT_GT(flood.size(), 100u);
    EXPECT_FALSE(program.wait_for_exit(3s).has_value()) << "the flood ended the program";
    flood.clear();

    EXPECT_TRUE(wait_until(
        [&] {
            return send_request(channel, "vorlo-video-cutter open 2\n" + dir / "clip.mkv" +
                                             std::string(2, '\0')) == "taken\n";
        },
        30s));
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));
    close_and_expect_success(program);
}

// A later start that gave up waiting has opened a window of its own: the
// first window, once free, must not act on its request too.
TEST(Program, ARequestWhoseStartGaveUpIsNeverActedOn) {
    test::TempDir dir, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    test::generate_video(dir / "clip.mkv", 2);
    RunningProgram first(dir / "first.txt", {.runtime_folder = runtime.path()});
    ProgramInterp interp;
    interp.send_async("after 2500");  // busy, as with a slow drop

    RunningProgram second(dir / "second.txt", {.arguments = {dir / "clip.mkv"}, .runtime_folder = runtime.path()});
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));
    EXPECT_TRUE(wait_until(
        [&] { return first.error_output().find("whose start gave up waiting") != std::string::npos; }, 30s))
        << first.error_output();
    EXPECT_EQ(first.error_output().find("Duration:"), std::string::npos) << "the first window converted it too";
}

// Two windows that cannot hand over to each other (two displays, two starts
// that missed each other) never convert the same source at once.
TEST(Program, TwoWindowsNeverConvertTheSameSourceAtOnce) {
    test::TempDir dir;
    test::generate_video(dir / "talk.mkv", 240);
    test::TempDir state;
    const std::vector<std::string> shared_state = {"XDG_STATE_HOME=" + state.path().string()};
    RunningProgram first(dir / "first.txt", {.arguments = {dir / "talk.mkv"}, .environment = shared_state});
    ASSERT_TRUE(wait_until([&] { return test::process_mentions(dir / "talk.mkv"); }, 30s));

    RunningProgram second(dir / "second.txt",
                          {.arguments = {dir / "talk.mkv"}, .opens_window = false, .environment = shared_state});
    ASSERT_EQ(RunningProgram::xdnd_send({"count", title, "2"}), 0) << "no second window";
    ProgramInterp there("vorlo-video-cutter #2");
    ASSERT_TRUE(wait_until([&] { return there.send("winfo exists .__tk__messagebox") == "1"; }, 30s));
    EXPECT_EQ(there.send(".__tk__messagebox.msg cget -text"),
              "Failed: talk.mkv is already being converted in another window");
}

// A number from the environment, if it is set and not empty.
std::optional<int> number_from_environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::stoi(value);
}

// At every density (the suite runs this at 96, 144 and 192 DPI too, and at
// what a desktop publishes for X11 programs, with VORLO_TEST_SCREEN_SCALE
// set to the step the window must take and VORLO_TEST_XSETTINGS_DPI or
// VORLO_TEST_XFT_DPI to what is published) the window has its size in that
// step, fonts follow, every label and button is given the width and height
// it asks for, a name of 40 characters shows whole, and the window cannot
// be made so small that any of it is cut. Labels are not monospaced.
TEST(Program, NothingIsCutAtThisScreensDensityAndANameOfFortyCharactersShowsWhole) {
    const char* given_scale = std::getenv("VORLO_TEST_SCREEN_SCALE");
    const double scale = given_scale ? std::stod(given_scale) : 1.0;
    const auto xsettings_dpi = number_from_environment("VORLO_TEST_XSETTINGS_DPI");
    const auto resource_dpi = number_from_environment("VORLO_TEST_XFT_DPI");
    const test::PublishedDensity published(xsettings_dpi, resource_dpi);
    test::TempDir dir;
    const std::string name = "Vorlesung Mathematik 2024-11-03 Teil.mkv";
    ASSERT_EQ(name.size(), 40u);
    test::generate_video(dir / name, 240);
    RunningProgram program(dir / "stderr.txt", {.arguments = {dir / name}});
    ProgramInterp interp;
    EXPECT_EQ(interp.send("winfo width ."), std::to_string(std::lround(600 * scale)))
        << "least size " << interp.send("wm minsize .") << ", drop area "
        << interp.send("winfo reqwidth .drop_area");
    EXPECT_EQ(interp.send("winfo height ."), std::to_string(std::lround(400 * scale)));
    if (const auto published_dpi = resource_dpi ? resource_dpi : xsettings_dpi) {
        // Tk keeps its scaling as the screen's size in whole millimetres.
        EXPECT_NEAR(std::stod(interp.send("tk scaling")), *published_dpi / 72.0, *published_dpi / 72.0 / 200)
            << "fonts do not follow";
    }
    for (const std::string font : {"TkDefaultFont", "[.drop_area cget -font]"}) {
        EXPECT_EQ(interp.send("font metrics " + font + " -fixed"), "0") << font << " is monospaced";
    }
    ASSERT_TRUE(wait_until([&] { return interp.send("winfo exists .batch1.name") == "1"; }, 30s));
    ASSERT_TRUE(wait_until([&] { return interp.send("update; .batch1.left cget -text") != ""; }, 30s));
    EXPECT_EQ(interp.send(".batch1.name cget -text"), name);
    const std::string cut = interp.send(
        "proc ::vorlo_test::cut {top} {\n"
        "    set cut {}\n"
        "    foreach w [winfo children $top] {\n"
        "        if {[winfo class $w] in {Label Button TLabel TButton} && [winfo ismapped $w] &&\n"
        "            ([winfo reqwidth $w] > [winfo width $w] || [winfo reqheight $w] > [winfo height $w])} {\n"
        "            lappend cut [list $w [winfo reqwidth $w]x[winfo reqheight $w] [winfo width $w]x[winfo height "
        "$w]]\n"
        "        }\n"
        "        lappend cut {*}[::vorlo_test::cut $w]\n"
        "    }\n"
        "    return $cut\n"
        "}\n"
        "::vorlo_test::cut .");
    EXPECT_EQ(cut, "") << "asked for more than given: " << cut;

    // Dragged small, or tiled narrow: the drop area's text and the row stay
    // whole, the row's name shortened to what its line has.
    interp.send("wm geometry . 100x100");
    ASSERT_TRUE(wait_until(
        [&] { return interp.send("update; winfo width .") != std::to_string(std::lround(600 * scale)); }, 10s));
    interp.send("update");
    for (const std::string window : {".drop_area", ".batch1", ".batch1.cancel", ".status_line"}) {
        EXPECT_EQ(interp.send("winfo ismapped " + window), "1")
            << window << " is not shown at " << interp.send("winfo width .") << "x"
            << interp.send("winfo height .");
    }
    const std::string cut_small = interp.send("::vorlo_test::cut .");
    EXPECT_EQ(cut_small, "") << "asked for more than given at " << interp.send("winfo width .") << "x"
                             << interp.send("winfo height .") << ": " << cut_small;
    EXPECT_LE(std::stoi(interp.send("font measure [.batch1.name cget -font] [.batch1.name cget -text]")),
              std::stoi(interp.send("winfo width .batch1.name")))
        << "the name runs past its line: " << interp.send(".batch1.name cget -text");
}

// A uri-list of nothing but comments, or of nothing at all, is no drop: it
// is refused, and the window says what it said before.
TEST(Program, AnEmptyDropIsRefusedAndTheStatusLineStaysAsItWas) {
    test::TempDir dir;
    RunningProgram program(dir / "stderr.txt");
    ProgramInterp interp;
    const std::string before = interp.send(".status_line cget -text");
    EXPECT_EQ(RunningProgram::xdnd_send({"drop-uris", title, "# only a comment"}), 2) << "the drop was taken";
    EXPECT_EQ(RunningProgram::xdnd_send({"drop-uris", title}), 2) << "the drop was taken";
    EXPECT_EQ(interp.send("update; .status_line cget -text"), before);
}

// A drop of 20,000 names that are no longer there: a few boxes, then one
// that sums up the rest, never 20,000 boxes to click away.
TEST(Program, ADropOfTwentyThousandMissingFilesShowsAHandfulOfBoxes) {
    test::TempDir dir;
    RunningProgram program(dir / "stderr.txt");
    ProgramInterp interp;
    std::vector<std::string> drop = {"drop", title};
    for (int i = 1; i <= 20000; ++i) drop.push_back(dir / ("missing" + std::to_string(i) + ".mkv"));
    ASSERT_EQ(RunningProgram::xdnd_send(drop), 0);

    // Each box is clicked away as it comes, until the drop has ended and no
    // box is left.
    std::vector<std::string> boxes;
    const auto box_open = [&] { return interp.send("winfo exists .__tk__messagebox") == "1"; };
    const auto ended = [&] { return interp.send(".status_line cget -text") == "Done! Ready for more."; };
    while (boxes.size() < 10 && wait_until([&] { return box_open() || ended(); }, 120s)) {
        if (!box_open()) {
            std::this_thread::sleep_for(500ms);  // a last box may follow the end
            if (!box_open()) break;
        }
        boxes.push_back(interp.send(".__tk__messagebox.msg cget -text"));
        interp.send(".__tk__messagebox.ok invoke");
    }
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_LE(boxes.size(), 6u);
    const std::size_t told_alone = boxes.size() - 1;
    for (std::size_t i = 1; i <= told_alone; ++i) {
        EXPECT_EQ(boxes[i - 1], "Failed: missing" + std::to_string(i) + ".mkv: No such file or directory");
    }
    const std::string summed = std::to_string(20000 - told_alone);
    EXPECT_EQ(boxes.back(), summed + " more files of this drop: 0 finished, " + summed +
                                " failed (the first: missing" + std::to_string(told_alone + 1) +
                                ".mkv: No such file or directory)");
    EXPECT_EQ(interp.send(".status_line cget -text"), "Done! Ready for more.");
}

}  // namespace
}  // namespace vorlo
