#pragma once

// The real program under the test's X server, as the system tests start,
// drive and end it.

#include "support/media.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/tk_session.h"
#include "system/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorlo::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline const std::string title = "Vorlo Video Cutter (720p + 15min)";

// How the program is started: its arguments, its folder, the runtime
// folder that holds its channel for later starts (a private one if empty),
// and more of its environment (a private state folder and no message bus
// unless given).
struct Start {
    std::vector<std::string> arguments = {};
    std::string working_folder = "/";
    std::string runtime_folder = {};
    bool opens_window = true;
    std::vector<std::string> environment = {};  // NAME=value, before all else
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

    pid_t pid() const { return pid_; }

    // As a terminal sends Ctrl+C: to the program's whole process group.
    void signal_group(int signal) const { kill(-pid_, signal); }

private:
    pid_t launch(const Start& start) {
        std::vector<std::string> argv = {VORLO_PROGRAM};
        argv.insert(argv.end(), start.arguments.begin(), start.arguments.end());
        const std::string runtime =
            start.runtime_folder.empty() ? own_runtime_.path().string() : start.runtime_folder;
        std::vector<std::string> environment = start.environment;
        // Unless given above: folders of its own, so that no other window of
        // the program ever takes a test's files or its records.
        environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        environment.push_back("XDG_STATE_HOME=" + own_state_.path().string());
        // No message bus but the test's own, if any: nothing asks the
        // system's services for anything.
        environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (own_runtime_.path() / "no-bus").string());
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (own_runtime_.path() / "no-bus").string());
        return test::spawn_like_desktop(argv, stderr_file_, start.working_folder, environment);
    }

    test::TempDir own_runtime_, own_state_;
    std::string stderr_file_;
    pid_t pid_;
};

inline bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

inline bool is_complete_piece(const std::string& file) {
    try {
        return test::probe(file).height == 720;
    } catch (const std::exception&) {
        return false;  // not written yet
    }
}

inline void expect_no_sanitizer_report(const std::string& error_output) {
    EXPECT_EQ(error_output.find("Sanitizer"), std::string::npos) << error_output;
    EXPECT_EQ(error_output.find("runtime error"), std::string::npos) << error_output;
}

// Tk's send, as a test's window into the running program: its widgets are
// read back from its own interpreter, never from pixels.
class ProgramInterp {
public:
    explicit ProgramInterp(std::string app = "vorlo-video-cutter") : app_(std::move(app)) {
        send(
            "namespace eval ::vorlo_test {}\n"
            "proc ::vorlo_test::find {top class option value} {\n"
            "    foreach w [winfo children $top] {\n"
            "        if {[winfo class $w] eq $class && ![catch {$w cget $option} v] && $v eq $value} {return $w}\n"
            "        set found [::vorlo_test::find $w $class $option $value]\n"
            "        if {$found ne {}} {return $found}\n"
            "    }\n"
            "}");
    }

    std::string send(const std::string& script) { return session_.root().call({"send", app_, script}); }
    // Runs `script` in the test's own interpreter, whose windows are
    // another program's to the one under test.
    std::string local(const std::string& script) { return session_.root().call({"eval", script}); }
    // For what opens a modal dialog, whose nested event loop would hold a
    // plain send until the dialog closes.
    // The request leaves with the next flush of the test's own connection.
    void send_async(const std::string& script) {
        session_.root().call({"send", "-async", app_, script});
        session_.root().call({"update"});
    }

private:
    std::string app_;
    test::TkSession session_;
};

// A box still open when the window closes ends with it, and says nothing.
inline void close_and_expect_success(RunningProgram& program) {
    ASSERT_EQ(RunningProgram::xdnd_send({"close", title}), 0);
    const auto status = program.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(status->succeeded()) << status->describe();
    expect_no_sanitizer_report(program.error_output());
    EXPECT_EQ(program.error_output().find("application has been destroyed"), std::string::npos)
        << program.error_output();
}

}  // namespace vorlo::test
