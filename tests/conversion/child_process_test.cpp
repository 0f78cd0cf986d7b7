/*
 * Runs real shell commands and scripts through `run_process` and checks what its callers rely on:
 * how an ending is reported, how arguments and standard input reach the child, and how errors
 * surface. A child that ran and failed comes back as an `ExitStatus`, while one that never started
 * raises `std::runtime_error`. Where a child must leave evidence, it writes a file into a
 * `TempDir`, which the test reads after `run_process` has returned.
 */
#include "system/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <system_error>

namespace vorlo {
namespace {

TEST(ChildProcess, ReportsHowTheChildEnded) {
    struct Case {
        std::vector<std::string> argv;
        ExitStatus::Ending ending;
        int number;
        bool succeeded;
    };
    const Case cases[] = {
        {{"/bin/sh", "-c", "exit 0"}, ExitStatus::Ending::exited, 0, true},
        {{"/bin/sh", "-c", "exit 3"}, ExitStatus::Ending::exited, 3, false},
        {{"/bin/sh", "-c", "kill -9 $$"}, ExitStatus::Ending::signalled, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv[2]);
        const ExitStatus status = run_process(c.argv);
        EXPECT_EQ(status.ending, c.ending);
        EXPECT_EQ(status.number, c.number);
        EXPECT_EQ(status.succeeded(), c.succeeded);
    }
    EXPECT_EQ((ExitStatus{ExitStatus::Ending::exited, 1}.describe()), "exit status 1");
    EXPECT_EQ((ExitStatus{ExitStatus::Ending::signalled, 9}.describe()), "signal 9");
    // 0xC0000005 does not fit a 32-bit int, so `number` holds -1073741819 here; `describe()` has
    // to print it as unsigned hex.
    EXPECT_EQ((ExitStatus{ExitStatus::Ending::crashed, static_cast<int>(0xC0000005u)}.describe()), "a crash (0xC0000005)");
}

TEST(ChildProcess, HandsEveryArgumentOverExactlyWithoutAShell) {
    test::TempDir dir;
    const std::string log = dir / "args";
    test::write_script(dir.path() / "echo-args",
                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$VORLO_ARGS_LOG\"");
    setenv("VORLO_ARGS_LOG", log.c_str(), 1);
    // Each of these would change or have an effect if a shell parsed it again: "a b" would split
    // in two, and `$(touch nope)` would create a file.
    const std::vector<std::string> args = {"a b",         "{x}",   "$(touch nope)", "'q\"",
                                           "back\\slash", "-dash", "100%",          "会议 记录.mkv"};
    std::vector<std::string> argv = {dir / "echo-args"};
    argv.insert(argv.end(), args.begin(), args.end());

    ASSERT_TRUE(run_process(argv).succeeded());
    std::string expected;
    for (const auto& a : args) expected += a + "\n";
    EXPECT_EQ(test::read_file(log), expected);
    EXPECT_FALSE(std::filesystem::exists("nope"));
}

// The converter takes keys from its standard input ("q" ends it early), and
// touching a terminal from the background stops the whole program.
TEST(ChildProcess, TheChildReadsNothingFromOurStandardInput) {
    test::TempDir dir;
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(write(keys[1], "q\n", 2), 2);
    // With the write end closed, a child that did inherit the pipe would read "q\n" and then end
    // of file, so the test would fail on the content instead of hanging.
    close(keys[1]);
    const int saved = dup(STDIN_FILENO);
    dup2(keys[0], STDIN_FILENO);
    close(keys[0]);
    const ExitStatus status = run_process({"/bin/sh", "-c", "cat > '" + (dir / "read") + "'"});
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_TRUE(status.succeeded());
    EXPECT_EQ(test::read_file(dir / "read"), "");
}

// A reader of the child's errors that throws ends nothing early: the
// child runs to its end and is waited for before the error reaches the
// caller, who may then remove what the child was writing into.
TEST(ChildProcess, AReaderThatThrowsStillWaitsForTheChild) {
    test::TempDir dir;
    // The reader throws at "first", about 0.3 s before the marker is made, so returning early
    // would find no `ended`.
    const std::string script = "echo first >&2; sleep 0.3; echo second >&2; touch '" + (dir / "ended") + "'";
    for (const ProcessGroup group : {ProcessGroup::own, ProcessGroup::ours}) {
        // A marker left from the previous group would let this pass succeed without any waiting.
        std::filesystem::remove(dir / "ended");
        EXPECT_THROW(run_process({"/bin/sh", "-c", script},
                                 [](std::string_view) { throw std::runtime_error("the reader failed"); }, nullptr,
                                 std::nullopt, group),
                     std::runtime_error);
        EXPECT_TRUE(std::filesystem::exists(dir / "ended"));
    }
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
    test::TempDir dir;
    test::write_script(dir.path() / "script", "exit 0");
    // This replaces the whole mode, and without any execute bit even root cannot run the script.
    std::filesystem::permissions(dir.path() / "script", std::filesystem::perms::owner_read);
    for (const std::string& program : {dir / "missing", dir / "script", dir.path().string()}) {
        SCOPED_TRACE(program);
        EXPECT_THROW(run_process({program}), std::runtime_error);
    }
}

}  // namespace
}  // namespace vorlo
