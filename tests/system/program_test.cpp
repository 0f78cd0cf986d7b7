// The real program under the test's X server: files dropped onto its window
// by a separate process over XDND, and the window closed as a window
// manager closes it.

#include "conversion/child_process.h"
#include "support/media.h"
#include "support/processes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace vorlo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string title = "Vorlo Video Cutter (720p + 15min)";

// The program, started with the system's converter on PATH, its standard
// error in a file and no standard input.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& stderr_file, const std::string& working_folder = "/")
        : stderr_file_(stderr_file), pid_(test::spawn_like_desktop({VORLO_PROGRAM}, stderr_file, working_folder)) {
        EXPECT_EQ(xdnd_send({"wait", title}), 0) << "the window never appeared";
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
    EXPECT_NE(said.find("vorlo-video-cutter: ignored an X error"), std::string::npos) << said;
    EXPECT_EQ(said.find("while executing"), std::string::npos) << "a Tcl stack trace: " << said;
    expect_no_sanitizer_report(said);
}

TEST(Program, TakesFileUrisOfThisComputerOnly) {
    test::TempDir dir;
    test::generate_video(dir / "clip.mkv", 2);
    fs::create_directory(dir / "otherhost");
    test::generate_video(dir / "otherhost/x.mkv", 2);
    RunningProgram program(dir / "stderr.txt", dir.path());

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

}  // namespace
}  // namespace vorlo
