// The real program under the test's X server: files dropped onto its window
// by a separate process over XDND, and the window closed as a window
// manager closes it.

#include "conversion/child_process.h"
#include "support/media.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/unique_fd.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace vorlo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string title = "Vorlo Video Cutter (720p + 15min)";

// How the program is started: its arguments, its folder, and the runtime
// folder that holds its channel for later starts (a private one if empty,
// so that no other window of the program ever takes a test's files).
struct Start {
    std::vector<std::string> arguments = {};
    std::string working_folder = "/";
    std::string runtime_folder = {};
    bool opens_window = true;
};

// The program, started with the system's converter on PATH, its standard
// error in a file and no standard input.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& stderr_file, const Start& start = {})
        : stderr_file_(stderr_file), pid_(launch(start)) {
        if (start.opens_window) {
            EXPECT_EQ(xdnd_send({"wait", title}), 0) << "the window never appeared";
        }
    }

    ~RunningProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    static int xdnd_send(std::vector<std::string> args) {
        args.insert(args.begin(), XDND_SEND);
        const ExitStatus status = run_process(args);
        return status.succeeded() ? 0 : status.number;
    }

    // Waits for the program to end; the status, or none past the limit.
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        while (Clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                if (WIFSIGNALED(status)) return ExitStatus{ExitStatus::Ending::signalled, WTERMSIG(status)};
                return ExitStatus{ExitStatus::Ending::exited, WEXITSTATUS(status)};
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    std::string error_output() const { return test::read_file(stderr_file_); }

private:
    pid_t launch(const Start& start) {
        std::vector<std::string> argv = {VORLO_PROGRAM};
        argv.insert(argv.end(), start.arguments.begin(), start.arguments.end());
        const std::string runtime =
            start.runtime_folder.empty() ? own_runtime_.path().string() : start.runtime_folder;
        return test::spawn_like_desktop(argv, stderr_file_, start.working_folder, {"XDG_RUNTIME_DIR=" + runtime});
    }

    test::TempDir own_runtime_;
    std::string stderr_file_;
    pid_t pid_;
};

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

bool is_complete_piece(const std::string& file) {
    try {
        return test::probe(file).height == 720;
    } catch (const std::exception&) {
        return false;  // not written yet
    }
}

void expect_no_sanitizer_report(const std::string& error_output) {
    EXPECT_EQ(error_output.find("Sanitizer"), std::string::npos) << error_output;
    EXPECT_EQ(error_output.find("runtime error"), std::string::npos) << error_output;
}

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
// a drop, onto any part of its window.
TEST(Program, MisbehavingDragSourcesNeitherEndNorStallIt) {
    test::TempDir dir;
    test::generate_video(dir / "clip.mkv", 2);
    RunningProgram program(dir / "stderr.txt");

    for (const std::string mode : {"hover-then-vanish", "drop-then-vanish", "drop-without-data"}) {
        SCOPED_TRACE(mode);
        RunningProgram::xdnd_send({mode, title, dir / "clip.mkv"});
        EXPECT_FALSE(program.wait_for_exit(200ms).has_value()) << "the program ended";
    }
    ASSERT_EQ(RunningProgram::xdnd_send({"drop-on-bottom-edge", title, dir / "clip.mkv"}), 0);
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));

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

TEST(Program, ClosingWhileConvertingEndsAtOnceAndTheConverterFinishes) {
    test::TempDir dir;
    const std::string source = dir / "long talk.mkv";
    test::generate_video(source, 240);
    RunningProgram program(dir / "stderr.txt");

    ASSERT_EQ(RunningProgram::xdnd_send({"drop", title, source}), 0);
    const std::string piece = dir / "long talk_part000.mp4";
    ASSERT_TRUE(wait_until([&] { return fs::exists(piece); }, 60s));

    // "At once" is a matter of behaviour, not of a stopwatch: the program
    // ends while its converter still runs.
    ASSERT_EQ(RunningProgram::xdnd_send({"close", title}), 0);
    const auto status = program.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(test::process_mentions(source)) << "the program waited for its converter";
    EXPECT_TRUE(status->succeeded()) << status->describe();
    expect_no_sanitizer_report(program.error_output());

    ASSERT_TRUE(wait_until([&] { return !test::process_mentions(source); }, 120s));
    const auto info = test::probe(piece);
    EXPECT_EQ(info.height, 720);
    EXPECT_NEAR(info.duration, 240, 2);
}

// --- Files given on the command line, by "Open With" or a later start ---

// The socket a window listens on for the later starts of its user on this
// display, in the runtime folder `runtime`.
fs::path channel_socket(const fs::path& runtime) {
    std::string display = std::getenv("DISPLAY");
    for (char& c : display) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(".:-", c)) c = '_';
    }
    return runtime / "vorlo-video-cutter" / ("display-" + display);
}

// A socket of the test's own at `address`: listening (yet never answering)
// while it lives, or left behind closed when `listening` is false.
test::UniqueFd make_socket(const fs::path& address, bool listening) {
    fs::create_directories(address.parent_path());
    fs::permissions(address.parent_path(), fs::perms::owner_all);
    test::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un target{};
    target.sun_family = AF_UNIX;
    std::strncpy(target.sun_path, address.c_str(), sizeof target.sun_path - 1);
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
    sockaddr_un target{};
    target.sun_family = AF_UNIX;
    std::strncpy(target.sun_path, address.c_str(), sizeof target.sun_path - 1);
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

void close_and_expect_success(RunningProgram& program) {
    ASSERT_EQ(RunningProgram::xdnd_send({"close", title}), 0);
    const auto status = program.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(status->succeeded()) << status->describe();
    expect_no_sanitizer_report(program.error_output());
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

// The first window takes over a channel that a crashed window left behind;
// a later start with files hands them over and ends, one without files
// opens a second window; the channel is this user's alone.
TEST(Program, ALaterStartHandsItsFilesToTheOpenWindowAndEnds) {
    test::TempDir dir, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    test::generate_video(dir / "clip.mkv", 2);
    make_socket(channel_socket(runtime.path()), false);
    RunningProgram first(dir / "first.txt", {.runtime_folder = runtime.path()});

    const fs::path channel = channel_socket(runtime.path());
    EXPECT_EQ(fs::status(channel).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(channel.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    RunningProgram second(dir / "second.txt", {.arguments = {"clip.mkv"},
                                               .working_folder = dir.path(),
                                               .runtime_folder = runtime.path(),
                                               .opens_window = false});
    const auto status = second.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the later start opened a window of its own";
    EXPECT_TRUE(status->succeeded()) << status->describe();
    EXPECT_TRUE(wait_until([&] { return is_complete_piece(dir / "clip_part000.mp4"); }, 60s));

    RunningProgram third(dir / "third.txt", {.runtime_folder = runtime.path(), .opens_window = false});
    EXPECT_EQ(RunningProgram::xdnd_send({"count", title, "2"}), 0) << "a start without files opens a window";
    expect_no_sanitizer_report(first.error_output());
}

// What is not a list of files is ignored, each with a line on standard
// error, and the channel still serves a proper start afterwards.
TEST(Program, IgnoresWhatIsNotAListOfFilesOnItsChannel) {
    test::TempDir dir, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    test::generate_video(dir / "clip.mkv", 2);
    RunningProgram program(dir / "stderr.txt", {.runtime_folder = runtime.path()});
    const fs::path channel = channel_socket(runtime.path());

    const std::string header = "vorlo-video-cutter open 1\n";
    const struct {
        const char* what;
        std::string message;
    } unwelcome[] = {
        {"noise", "GET / HTTP/1.0\r\n\r\n"},
        {"a relative path", header + "clip.mkv" + std::string(1, '\0')},
        {"an unended path", header + dir / "clip.mkv"},
        {"no paths", header},
        {"more than the limit", header + std::string(2 * 1024 * 1024, '/')},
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

    EXPECT_EQ(send_raw(channel, header + dir / "clip.mkv" + std::string(1, '\0')), "taken\n");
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

}  // namespace
}  // namespace vorlo
