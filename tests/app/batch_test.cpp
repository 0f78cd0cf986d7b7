#include "app/video_processor.h"
#include "support/media.h"
#include "support/processes.h"
#include "support/stand_in_converter.h"
#include "support/temp_dir.h"
#include "support/tk_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

const char* running = "{{Processing... This may take a while. Do not close.} blue}";
const char* done = "{{Done! Ready for more.} green}";

// A window with a stand-in converter that logs each file's start and end,
// writes a piece, fails for files named bad*, and holds files named slow* until released,
// as well as files named nodur*, after a progress line without a duration,
// and fast* before a flood of 2,000 progress lines.
class Batches : public ::testing::Test {
protected:
    void SetUp() override {
        // Records and kept drops of this test's own: what another test left
        // interrupted is not this one's to find.
        if (const char* given = std::getenv("XDG_STATE_HOME")) state_before = given;
        setenv("XDG_STATE_HOME", state.path().c_str(), 1);
        // Held files wait at most half a minute for their release file, so
        // a failing test leaves no converter behind.
        test::write_script(
            dir.path() / "ffmpeg",
            "dir='" + dir.path().string() +
                "'\n"
                "hold() { i=0; while [ ! -e \"$dir/$1\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; }\n"
                "name=$(basename \"$3\")\n"
                "echo \"start $name\" >> \"$dir/converter.log\"\n"
                "case \"$name\" in\n"
                "  bad*) echo \"end $name\" >> \"$dir/converter.log\"; exit 1;;\n"
                "  slow*) hold release;;\n"
                "  nodur*) printf '  Duration: N/A, start: 0\\nframe=1 size=N/A time=00:00:05.00 bitrate=N/A\\r' "
                ">&2\n"
                "          hold release;;\n"
                "  fast*) hold release\n"
                "         printf '  Duration: 00:16:40.00, start: 0\\n' >&2\n"
                "         i=0; while [ $i -lt 2000 ]; do\n"
                "           printf 'frame=%d size=N/A time=00:%02d:%02d.00 bitrate=N/A\\r' $i $((i/2/60)) "
                "$((i/2%60)) >&2\n"
                "           i=$((i+1)); done\n"
                "         hold finish;;\n"
                "  *) sleep 0.2;;\n"
                "esac\n"
                "eval \"pattern=\\${$#}\"; printf 'piece' > \"$(printf \"$pattern\" 0)\"\n"
                "echo \"end $name\" >> \"$dir/converter.log\"\n" +
                test::stand_in_statistics);
        tk.record_notices();
    }

    void start_app(const VideoProcessorApp::EngineLocator& locator) {
        app = std::make_unique<VideoProcessorApp>(tk.root(), locator, [] { return std::string(VORLO_GUARD); });
        tk.record_status_changes(".status_line");
    }

    std::string source(const std::string& name) {
        std::ofstream(dir.path() / name) << "video";
        return dir / name;
    }

    // Delivers a drop the way the drop target on Windows does: the drop
    // command with the paths as one Tcl list.
    std::string deliver_drop(const std::vector<std::string>& paths) {
        Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
        for (const auto& p : paths) {
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(p.c_str(), -1));
        }
        Tcl_SetVar2Ex(tk.root().interp(), "::dropped", nullptr, list, TCL_GLOBAL_ONLY);
        return tk.eval("vorlo_drop $::dropped");
    }

    std::string log() { return test::read_file(dir.path() / "converter.log"); }
    std::string notices() { return tk.eval("join $::notices \\n"); }
    std::string status_log() { return tk.eval("set ::status_log"); }

    bool wait_for_status_log(const std::string& expected) {
        return tk.pump_until([&] { return status_log() == expected; });
    }

    void TearDown() override {
        app.reset();
        if (state_before) setenv("XDG_STATE_HOME", state_before->c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
    }

    test::TempDir dir, state;
    std::optional<std::string> state_before;
    test::TkSession tk;
    std::unique_ptr<VideoProcessorApp> app;
};

TEST_F(Batches, WithoutAnEngineADropOnlyShowsTheErrorBox) {
    start_app([]() -> std::string { throw std::runtime_error("not here"); });
    const std::string before = tk.eval(".status_line cget -text");

    EXPECT_EQ(deliver_drop({source("a.mov")}), "refuse_drop");
    EXPECT_EQ(notices(), "") << "the box must open after the drag source has its answer";
    tk.pump_until([] { return false; }, std::chrono::milliseconds(300));

    EXPECT_EQ(notices(), "error Error {Video engine (FFmpeg) not found.}");
    EXPECT_EQ(status_log(), "");
    EXPECT_EQ(tk.eval(".status_line cget -text"), before);
    EXPECT_FALSE(fs::exists(dir.path() / "converter.log"));
}

TEST_F(Batches, AnEmptyDropIsRefusedAndChangesNothing) {
    start_app([&] { return dir / "ffmpeg"; });
    EXPECT_EQ(deliver_drop({}), "refuse_drop");
    tk.pump_until([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(status_log(), "");
    EXPECT_EQ(notices(), "");
    EXPECT_FALSE(fs::exists(dir.path() / "converter.log"));
}

TEST_F(Batches, ConvertsOneFileAtATimeInOrderAndGoesOnAfterAFailure) {
    start_app([&] { return dir / "ffmpeg"; });
    EXPECT_EQ(deliver_drop({source("a b.mov"), source("bad.mov"), source("{c}.mov")}), "copy");
    ASSERT_TRUE(wait_for_status_log(std::string(running) + " " + done)) << status_log();

    EXPECT_EQ(log(), "start a b.mov\nend a b.mov\nstart bad.mov\nend bad.mov\nstart {c}.mov\nend {c}.mov\n");
    EXPECT_EQ(notices(),
              "info Success {Finished: a b.mov}\n"
              "error Error {Failed: bad.mov could not be converted (ffmpeg ended with exit status 1)}\n"
              "info Success {Finished: {c}.mov}");
}

TEST_F(Batches, ASecondDropRunsBesideTheFirstButNeverOnTheSameSource) {
    start_app([&] { return dir / "ffmpeg"; });
    const std::string slow = source("slow.mov");
    deliver_drop({slow});
    ASSERT_TRUE(tk.pump_until([&] { return log() == "start slow.mov\n"; }));

    deliver_drop({source("quick.mov")});
    deliver_drop({(dir.path() / "." / "slow.mov").string()});
    ASSERT_TRUE(tk.pump_until([&] { return tk.eval("llength $::notices") == "2"; })) << notices();
    tk.pump_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(status_log(), std::string(running) + " " + running + " " + running)
        << "the finished text while a batch still runs";
    EXPECT_EQ(log(), "start slow.mov\nstart quick.mov\nend quick.mov\n");

    std::ofstream(dir.path() / "release") << "";
    ASSERT_TRUE(wait_for_status_log(std::string(running) + " " + running + " " + running + " " + done));
    EXPECT_EQ(tk.eval("lsort [split [join $::notices \\n] \\n]"),
              "{error Error {Failed: slow.mov is already being converted}} "
              "{info Success {Finished: quick.mov}} {info Success {Finished: slow.mov}}");
}

TEST_F(Batches, ANoticeWaitsForTheOpenBoxInsteadOfReplacingIt) {
    tk.record_notices(std::chrono::milliseconds(500));
    start_app([&] { return dir / "ffmpeg"; });
    deliver_drop({source("one.mov"), source("bad two.mov"), source("three.mov")});
    ASSERT_TRUE(
        tk.pump_until([&] { return tk.eval("llength $::notices") == "3" && tk.eval("set ::open_boxes") == "0"; }));

    EXPECT_EQ(tk.eval("set ::most_open"), "1");
    EXPECT_EQ(notices(),
              "info Success {Finished: one.mov}\n"
              "error Error {Failed: bad two.mov could not be converted (ffmpeg ended with exit status 1)}\n"
              "info Success {Finished: three.mov}");
}

// Once a few boxes of a drop wait to be seen, the rest of the drop is
// summed up in one box when it ends; another drop's boxes are its own. How
// many boxes come before the summary depends on how soon the first is
// clicked away; that every file is told of, once, does not.
TEST_F(Batches, ManyOutcomesOfOneDropAreSummedUpInOneBox) {
    tk.record_notices(std::chrono::milliseconds(500));
    start_app([&] { return dir / "ffmpeg"; });
    std::vector<std::string> files;
    for (int i = 1; i <= 30; ++i) files.push_back(source("bad" + std::to_string(i) + ".mov"));
    files.push_back(source("fine.mov"));
    deliver_drop(files);
    deliver_drop({source("other.mov")});
    ASSERT_TRUE(tk.pump_until([&] {
        return notices().find("Summary") != std::string::npos &&
               notices().find("other.mov") != std::string::npos && tk.eval("set ::open_boxes") == "0";
    })) << notices();

    const std::string shown = notices();
    const std::size_t told_alone = static_cast<std::size_t>(std::stoi(tk.eval("llength $::notices"))) - 2;
    EXPECT_GE(told_alone, 4u) << shown;
    EXPECT_LE(told_alone, 8u) << shown;
    for (std::size_t i = 1; i <= told_alone; ++i) {
        EXPECT_NE(shown.find("error Error {Failed: bad" + std::to_string(i) + ".mov could not be converted"),
                  std::string::npos)
            << shown;
    }
    const std::size_t summed = 31 - told_alone;
    EXPECT_NE(shown.find("error Summary {" + std::to_string(summed) + " more files of this drop: 1 finished, " +
                         std::to_string(summed - 1) + " failed (the first: bad" + std::to_string(told_alone + 1) +
                         ".mov could not be converted (ffmpeg ended with exit status 1))}"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("info Success {Finished: other.mov}"), std::string::npos) << shown;
}

// A file manager that opens several selected files starts the program once
// for each: files handed over within a moment of each other are one batch,
// as one drop is, with one row; files handed over once it runs are a batch
// of their own, which converts beside it.
TEST_F(Batches, FilesOfStartsWithinAMomentAreOneBatch) {
    start_app([&] { return dir / "ffmpeg"; });
    for (const char* name : {"a.mov", "b.mov", "slow.mov"}) app->open_files({source(name)});
    ASSERT_TRUE(tk.pump_until([&] { return log().find("start slow.mov") != std::string::npos; })) << log();
    // The row is drawn from the worker's report, a moment after the start.
    EXPECT_TRUE(tk.pump_until([&] { return tk.eval(".batch1.place cget -text") == "3 of 3"; }))
        << tk.eval(".batch1.place cget -text");
    EXPECT_EQ(tk.eval("winfo exists .batch2"), "0");

    app->open_files({source("later.mov")});
    EXPECT_TRUE(tk.pump_until([&] { return log().find("end later.mov") != std::string::npos; }))
        << "the later file waited for the running batch: " << log();
    std::ofstream(dir.path() / "release") << "";
    ASSERT_TRUE(wait_for_status_log(std::string(running) + " " + running + " " + done)) << status_log();
}

TEST_F(Batches, EachRunningBatchHasARowThatGoesAwayWithIt) {
    start_app([&] { return dir / "ffmpeg"; });
    deliver_drop({source("a.mov"), source("nodur.mov")});
    ASSERT_TRUE(tk.pump_until([&] {
        return tk.eval("winfo exists .batch1.done") == "1" && tk.eval(".batch1.done cget -text") == "0:00:05";
    }));
    EXPECT_EQ(tk.eval(".batch1.name cget -text"), "nodur.mov");
    EXPECT_EQ(tk.eval(".batch1.place cget -text"), "2 of 2");
    EXPECT_EQ(tk.eval(".batch1.bar cget -mode"), "indeterminate");
    EXPECT_EQ(tk.eval(".batch1.left cget -text"), "");

    deliver_drop({source("slow.mov")});
    ASSERT_TRUE(tk.pump_until([&] { return log().find("start slow.mov") != std::string::npos; }));
    tk.eval("update idletasks");
    // No message bus here keeps the computer awake, which the line under
    // the status line says.
    EXPECT_EQ(tk.eval("pack slaves ."), ".drop_area .unheld_note .status_line .batch2 .batch1");
    EXPECT_EQ(tk.eval("dict get [pack info .drop_area] -expand"), "1");

    // Once nothing converts, the line has nothing left to say.
    std::ofstream(dir.path() / "release") << "";
    ASSERT_TRUE(wait_for_status_log(std::string(running) + " " + running + " " + done));
    tk.eval("update idletasks");
    EXPECT_EQ(tk.eval("pack slaves ."), ".drop_area .status_line");
}

TEST_F(Batches, ManyDropsWaitForAConverterAndTheirRowsLeaveTheDropAreaItsRoom) {
    start_app([&] { return dir / "ffmpeg"; });
    for (int i = 1; i <= 20; ++i) deliver_drop({source("slow" + std::to_string(i) + ".mov")});
    // Whichever two batches got the converters, the third of the rows
    // shown waits.
    const auto waiting_rows = [&] {
        return tk.eval(
            "llength [lsearch -all [lmap r {1 2 3} {expr {[winfo exists .batch$r.left] ? "
            "[.batch$r.left cget -text] : {}}}] waiting]");
    };
    ASSERT_TRUE(tk.pump_until([&] {
        return std::stoi(waiting_rows()) >= 1 && tk.eval(".more_batches cget -text") == "and 17 more batches";
    }));
    tk.eval("update idletasks");
    EXPECT_EQ(tk.eval("winfo ismapped .batch4"), "0");
    EXPECT_GE(std::stoi(tk.eval("winfo height .drop_area")), 150) << "the rows pushed the drop area away";

    std::ofstream(dir.path() / "release") << "";
    ASSERT_TRUE(tk.pump_until([&] { return tk.eval("llength $::status_log") == "21"; }));
    EXPECT_EQ("{" + tk.eval("lindex $::status_log end") + "}", done);
    EXPECT_EQ(tk.eval("winfo ismapped .more_batches"), "0");
}

// Posted work and timers may still be due when the window side goes; they
// must find nothing freed (the sanitizer build checks).
TEST_F(Batches, TheAppMayGoWhileBatchesRun) {
    start_app([&] { return dir / "ffmpeg"; });
    deliver_drop({source("slow.mov"), source("next.mov")});
    deliver_drop({source("nodur.mov")});
    ASSERT_TRUE(tk.pump_until([&] { return log().find("start nodur.mov") != std::string::npos; }));
    std::jthread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream(dir.path() / "release") << "";
    });
    app.reset();
    tk.pump_until([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(log().find("start next.mov"), std::string::npos) << "a file was started after the app had gone";
}

TEST_F(Batches, BackgroundErrorsAreOneLineOnStandardErrorNotADialog) {
    start_app([&] { return dir / "ffmpeg"; });
    std::fflush(stderr);
    const int saved = dup(2);
    const int capture = open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(capture, 2);
    tk.eval("after 0 {error {went wrong}}");
    tk.root().post([] { throw std::runtime_error("posted work failed"); });
    tk.pump_until([] { return false; }, std::chrono::milliseconds(300));
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(capture);
    const std::string reported = test::read_file(dir / "stderr.txt");
    EXPECT_NE(reported.find("vorlo-video-cutter: went wrong\n"), std::string::npos) << reported;
    EXPECT_NE(reported.find("vorlo-video-cutter: posted work failed\n"), std::string::npos) << reported;
    EXPECT_EQ(tk.eval("winfo exists .bgerrorDialog"), "0");
}

// Rows at the window's 600 pixels with long names of three scripts: read
// back from Tk, the columns never overlap and each name fits its column,
// shortened in the middle with its extension kept.
// A name has a line of its own above its bar: one of 40 characters shows
// whole, a longer one is shortened in the middle to that line, keeping its
// extension; bars, per-cents, times and Cancel buttons line up from row to
// row, whatever the names.
TEST_F(Batches, NamesShowWholeOrShortenedAndTheColumnsLineUp) {
    start_app([&] { return dir / "ffmpeg"; });
    const std::vector<std::string> names = {
        "slow Quarterly review of the whole department, final cut, with all the questions asked.mp4",
        "slow 会议记录第三部分会议记录第三部分会议记录第三部分会议记录会议记录第三部分会议记录.mkv",
        "slow Vorlesung Mathematik 2024-11-3 .mkv"};
    ASSERT_EQ(names[2].size(), 40u);
    for (const auto& name : names) deliver_drop({source(name)});
    ASSERT_TRUE(tk.pump_until(
        [&] { return tk.eval("winfo exists .batch3.name") == "1" && tk.eval(".batch3.name cget -text") != ""; }));
    tk.pump_until([] { return false; }, std::chrono::milliseconds(300));
    tk.eval("update");
    ASSERT_EQ(tk.eval("winfo width ."), "600");
    const auto right_of = [&](const std::string& window) {
        return std::stoi(tk.eval("winfo x " + window)) + std::stoi(tk.eval("winfo width " + window));
    };
    for (int row = 1; row <= 3; ++row) {
        const std::string path = ".batch" + std::to_string(row);
        SCOPED_TRACE(path);
        EXPECT_LE(right_of(path + ".name"), std::stoi(tk.eval("winfo x " + path + ".place")));
        int right_of_previous = 0;
        for (const std::string part : {".bar", ".done", ".left", ".cancel"}) {
            EXPECT_GE(std::stoi(tk.eval("winfo x " + path + part)), right_of_previous) << part << " overlaps";
            right_of_previous = right_of(path + part);
            EXPECT_EQ(tk.eval("winfo x " + path + part), tk.eval("winfo x .batch1" + part))
                << part << " not aligned";
            EXPECT_EQ(tk.eval("winfo width " + path + part), tk.eval("winfo width .batch1" + part)) << part;
        }
        EXPECT_LE(right_of_previous, std::stoi(tk.eval("winfo width " + path)));
        const std::string shown = tk.eval(path + ".name cget -text");
        const std::string& name = names[static_cast<std::size_t>(row - 1)];
        if (row == 3) {
            EXPECT_EQ(shown, name);
        } else {
            EXPECT_NE(shown.find("…"), std::string::npos) << shown;
            EXPECT_TRUE(shown.ends_with(name.substr(name.rfind('.')))) << shown;
            EXPECT_TRUE(shown.starts_with("slow ")) << shown;
        }
        EXPECT_LE(std::stoi(tk.eval("font measure [" + path + ".name cget -font] [" + path + ".name cget -text]")),
                  std::stoi(tk.eval("winfo width " + path + ".name")));
    }
    std::ofstream(dir.path() / "release") << "";
    ASSERT_TRUE(tk.pump_until([&] { return tk.eval("lindex $::status_log end 0") == "Done! Ready for more."; }));
}

TEST_F(Batches, ARowsCancelButtonStopsItsBatchAndSaysWhichFile) {
    start_app([&] { return dir / "ffmpeg"; });
    deliver_drop({source("slow.mov"), source("a.mov")});
    ASSERT_TRUE(tk.pump_until([&] { return log() == "start slow.mov\n"; }));
    ASSERT_TRUE(tk.pump_until([&] { return tk.eval("winfo exists .batch1.cancel") == "1"; }));
    EXPECT_EQ(tk.eval(".batch1.cancel cget -text"), "Cancel");
    tk.eval(".batch1.cancel invoke");
    ASSERT_TRUE(wait_for_status_log(std::string(running) + " " + done));
    EXPECT_EQ(notices(), "info Cancelled {Cancelled: slow.mov}");
    EXPECT_EQ(log().find("start a.mov"), std::string::npos) << "the rest of the batch ran";
    EXPECT_EQ(tk.eval("winfo exists .batch1"), "0");
}

TEST_F(Batches, AClickOrCtrlOPicksFilesAndCancellingDoesNothing) {
    start_app([&] { return dir / "ffmpeg"; });
    tk.eval("set ::chosen {}; set ::chooser_args {}");
    tk.eval("proc tk_getOpenFile {args} {lappend ::chooser_args $args; return $::chosen}");
    Tcl_Obj* chosen = Tcl_NewListObj(0, nullptr);
    for (const auto& name : {"a b.mov", "{c}.mkv"}) {
        Tcl_ListObjAppendElement(nullptr, chosen, Tcl_NewStringObj(source(name).c_str(), -1));
    }
    Tcl_SetVar2Ex(tk.root().interp(), "::chosen", nullptr, chosen, TCL_GLOBAL_ONLY);
    tk.eval("update; event generate .drop_area <Button-1> -x 10 -y 10");
    ASSERT_TRUE(wait_for_status_log(std::string(running) + " " + done)) << status_log();
    EXPECT_EQ(log(), "start a b.mov\nend a b.mov\nstart {c}.mkv\nend {c}.mkv\n");
    EXPECT_EQ(tk.eval("dict get [lindex $::chooser_args 0] -multiple"), "1");
    EXPECT_EQ(tk.eval("lindex [dict get [lindex $::chooser_args 0] -filetypes] end 0"), "All files");

    tk.eval("set ::chosen {}; focus -force .; update; event generate . <Control-o>");
    tk.pump_until([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(tk.eval("llength $::chooser_args"), "2") << "Ctrl+O did not open the chooser";
    EXPECT_EQ(status_log(), std::string(running) + " " + done) << "a cancelled chooser started a batch";
}

// The drop area while a real drag source moves over it, out and back, and
// lets go: every change of its background, in order.
TEST_F(Batches, TheDropAreaShowsItWillTakeFilesAndThenLooksAsBefore) {
    start_app([&] { return dir / "ffmpeg"; });
    tk.eval("wm title . {drop feedback}; update");
    const std::string look_before = tk.eval("lmap o {-bg -relief -bd -fg} {.drop_area cget $o}");
    tk.eval("set ::backgrounds {}; rename .drop_area ::recorded_drop_area");
    tk.eval(R"(proc .drop_area {args} {
                 if {[lindex $args 0] eq "configure"} {lappend ::backgrounds [dict get [lrange $args 1 end] -bg]}
                 ::recorded_drop_area {*}$args
             })");
    const pid_t sender =
        test::spawn_like_desktop({XDND_SEND, "leave-return-drop", "drop feedback", source("a.mov")});
    int status = -1;
    ASSERT_TRUE(tk.pump_until([&] { return waitpid(sender, &status, WNOHANG) == sender; }));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(wait_for_status_log(std::string(running) + " " + done));
    EXPECT_EQ(tk.eval("set ::backgrounds"), "lightsteelblue lightgray lightsteelblue lightgray");
    EXPECT_EQ(tk.eval("lmap o {-bg -relief -bd -fg} {::recorded_drop_area cget $o}"), look_before);
}

TEST_F(Batches, AFloodOfProgressReachesTheRowCoalescedAndEndsOnTheLastState) {
    start_app([&] { return dir / "ffmpeg"; });
    deliver_drop({source("fast.mov")});
    ASSERT_TRUE(tk.pump_until([&] { return tk.eval("winfo exists .batch1.done") == "1"; }));
    tk.eval("set ::updates 0; rename .batch1.done ::counted_done");
    tk.eval("proc .batch1.done {args} {incr ::updates; ::counted_done {*}$args}");

    std::ofstream(dir.path() / "release") << "";
    ASSERT_TRUE(tk.pump_until([&] { return tk.eval("::counted_done cget -text") == "99%"; }));
    EXPECT_LE(std::stoi(tk.eval("set ::updates")), 4) << "2,000 progress lines were not coalesced";
    std::ofstream(dir.path() / "finish") << "";
    ASSERT_TRUE(wait_for_status_log(std::string(running) + " " + done));
}

TEST_F(Batches, TheRealConverterMovesTheRowToItsEndAndSaysWhyAFileFailed) {
    test::generate_video(dir / "clip.mkv", 90);
    std::ofstream(dir.path() / "notes.txt") << "not a video";
    start_app([] { return "/usr/bin/ffmpeg"; });
    deliver_drop({dir / "clip.mkv", dir / "notes.txt"});

    std::set<double> values_drawn;
    std::string percent_seen;
    ASSERT_TRUE(tk.pump_until([&] {
        if (tk.eval("winfo exists .batch1.bar") == "1" && tk.eval(".batch1.name cget -text") == "clip.mkv") {
            values_drawn.insert(std::stod(tk.eval(".batch1.bar cget -value")));
            if (tk.eval(".batch1.done cget -text").ends_with("%"))
                percent_seen = tk.eval(".batch1.done cget -text");
        }
        return tk.eval("llength $::status_log") == "2";
    }));
    // The row redraws a few times a second and a fast machine converts this
    // source in a few seconds: how far the last redraw got is up to timing,
    // that the bar moved with the converter is not.
    EXPECT_GE(values_drawn.size(), 3u);
    EXPECT_GT(*values_drawn.rbegin(), 0.0);
    EXPECT_FALSE(percent_seen.empty());
    EXPECT_EQ(tk.eval("winfo exists .batch1"), "0");
    EXPECT_TRUE(
        notices().starts_with("info Success {Finished: clip.mkv}\n"
                              "error Error {Failed: notes.txt: Invalid data found when processing input "
                              "(ffmpeg ended with exit status "))
        << notices();
}

}  // namespace
}  // namespace vorlo
