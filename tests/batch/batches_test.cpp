// The batch core without a display: a recording observer and a stand-in
// converter.

#include "batch/batches.h"
#include "conversion/letter_case.h"
#include "support/fuse_mounts.h"
#include "support/letter_case_pairs.h"
#include "support/pieces_in_progress.h"
#include "support/stand_in_converter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace vorlo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every report as one line, in the order they came.
class Recorder : public BatchObserver {
public:
    void batch_started(BatchId batch, std::size_t count) override {
        add(std::to_string(batch) + " started " + std::to_string(count));
    }
    void file_waiting(BatchId batch, const FileInBatch& file) override {
        add(std::to_string(batch) + " waiting " + file.shown_name);
    }
    void file_waiting_for_settlement(BatchId batch, const FileInBatch& file) override {
        add(std::to_string(batch) + " settling before " + file.shown_name);
    }
    void file_started(BatchId batch, const FileInBatch& file) override {
        add(std::to_string(batch) + " converting " + file.shown_name + " " + std::to_string(file.place) + "/" +
            std::to_string(file.count));
    }
    void file_progress(BatchId, const ConversionProgress&) override {}
    void file_finished(BatchId batch, const FileInBatch& file, const std::vector<std::string>& pieces) override {
        {
            std::lock_guard lock(mutex_);
            pieces_[file.shown_name] = pieces;
        }
        add(std::to_string(batch) + " finished " + file.shown_name);
    }
    void file_failed(BatchId batch, const FileInBatch&, const std::string& reason) override {
        add(std::to_string(batch) + " failed " + reason);
    }
    void file_cancelled(BatchId batch, const FileInBatch& file) override {
        add(std::to_string(batch) + " cancelled " + file.shown_name);
    }
    void batch_ended(BatchId batch) override { add(std::to_string(batch) + " ended"); }
    void ended_run_settled(const std::string& line) override { add("settled: " + line); }
    void interrupted_found(const InterruptedSummary& summary) override {
        add("interrupted: " + summary.first_name + " " + std::to_string(summary.files));
    }
    void worker_ending() override {}

    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The pieces a finished file was reported to have.
    std::vector<std::string> pieces_of(const std::string& shown_name) {
        std::lock_guard lock(mutex_);
        return pieces_[shown_name];
    }
    // Waits until a line equal to `line` was reported.
    bool wait_for(const std::string& line) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s,
                                 [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
    }

private:
    void add(std::string line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::map<std::string, std::vector<std::string>> pieces_;
};

// A stand-in converter that logs each start, fails for files named bad*,
// says nothing when it is only asked what a source is,
// holds files named slow* until the file "release" (or "release NAME")
// exists, and writes the first piece as the real one would. Files named
// slow* and stubborn* get two pieces first; stubborn* ones are deaf to a
// polite request to end from the start, and run until killed.
class BatchCore : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_script(
            dir.path() / "ffmpeg",
            "dir='" + dir.path().string() +
                "'\n"
                "[ \"$1\" = -hide_banner ] && exit 1  # asked how long a source is: it cannot tell\n"
                "name=$(basename \"$3\")\n"
                "eval \"pattern=\\${$#}\"\n"
                "echo \"$name\" >> \"$dir/started.log\"\n"
                "case \"$name\" in stubborn*) trap '' TERM;; esac\n"
                "case \"$name\" in\n"
                "  slow*|stubborn*) for n in 0 1; do printf 'new' > \"$(printf \"$pattern\" $n)\"; done;;\n"
                "esac\n"
                "case \"$name\" in\n"
                "  stubborn*) while :; do sleep 0.05; done;;\n"
                "  bad*) exit 1;;\n"
                "  slow*) i=0; while [ ! -e \"$dir/release\" ] && [ ! -e \"$dir/release $name\" ] && [ $i -lt 600 "
                "];"
                " do sleep 0.05; i=$((i+1)); done;;\n"
                "esac\n"
                "printf 'piece' > \"$(printf \"$pattern\" 0)\"\n" +
                test::stand_in_statistics);
    }

    std::string source(const std::string& name) {
        std::ofstream(dir.path() / name) << "video";
        return dir / name;
    }
    void release() { std::ofstream(dir.path() / "release") << ""; }
    RunRecords records() const { return RunRecords(records_dir.path()); }
    Converter converter() const { return {dir / "ffmpeg", VORLO_GUARD}; }

    test::TempDir dir, records_dir;
    Recorder recorder;
};

TEST_F(BatchCore, ReportsEachFileInOrderAndGoesOnAfterAFailure) {
    {
        Batches batches(converter(), recorder, 2, records());
        EXPECT_EQ(batches.start({source("a.mov"), source("bad.mov"), source("c d.mov")}), 1u);
        ASSERT_TRUE(recorder.wait_for("1 ended"));
        EXPECT_EQ(batches.start(std::vector<std::string>{}), 2u);
        ASSERT_TRUE(recorder.wait_for("2 ended"));
    }
    EXPECT_EQ(recorder.lines(),
              (std::vector<std::string>{
                  "1 started 3", "1 converting a.mov 1/3", "1 finished a.mov", "1 converting bad.mov 2/3",
                  "1 failed bad.mov could not be converted (ffmpeg ended with exit status 1)",
                  "1 converting c d.mov 3/3", "1 finished c d.mov", "1 ended", "2 started 0", "2 ended"}));
    EXPECT_EQ(recorder.pieces_of("c d.mov"), std::vector<std::string>{dir / "c d_part000.mp4"});
}

TEST_F(BatchCore, WhatIsNoFileOfThisComputerIsRefusedByName) {
    const fs::path working_folder = fs::current_path();
    fs::current_path(dir.path());
    std::ofstream("x.mkv") << "video";
    {
        Batches batches(converter(), recorder, 2, records());
        batches.start({"x.mkv", "file://otherhost/x.mkv", "https://example.org/v.mp4"});
        EXPECT_TRUE(recorder.wait_for("1 ended"));
    }
    fs::current_path(working_folder);
    EXPECT_EQ(recorder.lines(),
              (std::vector<std::string>{"1 started 3", "1 failed x.mkv is not a file on this computer",
                                        "1 failed file://otherhost/x.mkv is not a file on this computer",
                                        "1 failed https://example.org/v.mp4 is not a file on this computer",
                                        "1 ended"}));
    EXPECT_FALSE(fs::exists(dir / "started.log"));
}

TEST_F(BatchCore, ConvertersBeyondThePoolWaitTheirTurnInOrder) {
    Batches batches(converter(), recorder, 2, records());
    batches.start({source("slow1.mov")});
    batches.start({source("slow2.mov")});
    ASSERT_TRUE(recorder.wait_for("1 converting slow1.mov 1/1"));
    ASSERT_TRUE(recorder.wait_for("2 converting slow2.mov 1/1"));
    batches.start({source("third.mov")});
    ASSERT_TRUE(recorder.wait_for("3 waiting third.mov"));
    batches.start({source("fourth.mov")});
    ASSERT_TRUE(recorder.wait_for("4 waiting fourth.mov"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(test::read_file(dir / "started.log").find("third"), std::string::npos) << "a third converter ran";

    // One converter freed: it goes to the first that came to wait, and the
    // next one to the next.
    std::ofstream(dir.path() / "release slow1.mov") << "";
    ASSERT_TRUE(recorder.wait_for("4 finished fourth.mov"));
    const auto lines = recorder.lines();
    const auto third = std::find(lines.begin(), lines.end(), "3 converting third.mov 1/1");
    EXPECT_LT(third, std::find(lines.begin(), lines.end(), "4 converting fourth.mov 1/1"))
        << "a later drop took the converter";
    release();
}

// Each case: a conversion held running, then a second batch whose file must
// be refused with a reason that names the other file, in the same window or
// in another window of the same user (the same records).
TEST_F(BatchCore, NoConversionWritesOverAnotherOrItsSource) {
    struct Case {
        std::string running;
        std::string second;  // "./slow.mov" and "SLOWTA~1.MOV" spell the running file another way
        std::string reason;
    };
    const Case cases[] = {
        {"slow.mov", "./slow.mov", "slow.mov is already being converted"},
        // Windows' 8.3 short name of the running file; here a link to it,
        // as Linux's vfat takes short names too.
        {"slow talk.mov", "SLOWTA~1.MOV", "SLOWTA~1.MOV is already being converted"},
        {"slow.mov", "slow.mkv",
         "slow.mkv: its pieces would be written over those of slow.mov, which is being converted"},
        {"slow.mkv", "slow_part000.mp4", "slow_part000.mp4 is being written as a piece of slow.mkv"},
        {"slow_part000.mp4", "slow.mkv",
         "slow.mkv: its pieces would be written over slow_part000.mp4, which is being converted"},
        // Names that a memory card or NTFS takes for one.
        {"slow.mov", "SLOW.mkv",
         "SLOW.mkv: its pieces would be written over those of slow.mov, which is being converted"},
        {"slow\u00c4.mkv", "slow\u00e4_PART000.MP4",
         "slow\u00e4_PART000.MP4 is being written as a piece of slow\u00c4.mkv"},
    };
    for (const bool other_window : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.running + " then " + c.second + (other_window ? " in another window" : ""));
            fs::remove(dir.path() / "release");
            fs::remove(dir.path() / "started.log");
            Recorder seen, seen_there;
            Batches batches(converter(), seen, 2, records());
            std::optional<Batches> there;
            if (other_window) there.emplace(converter(), seen_there, 2, records());
            batches.start({source(c.running)});
            ASSERT_TRUE(seen.wait_for("1 converting " + c.running + " 1/1"));
            // Its earlier pieces are set aside by then, and the second file
            // is none of them.
            while (test::read_file(dir / "started.log").find(c.running) == std::string::npos) {
                std::this_thread::sleep_for(10ms);
            }
            std::string second =
                c.second == "./slow.mov" ? (dir.path() / "." / "slow.mov").string() : source(c.second);
            if (c.second == "SLOWTA~1.MOV") {
                fs::remove(second);
                fs::create_symlink(c.running, second);
            }
            Recorder& second_seen = other_window ? seen_there : seen;
            (other_window ? *there : batches).start({second, source("after.mov")});
            const std::string id = other_window ? "1" : "2";
            EXPECT_TRUE(second_seen.wait_for(id + " failed " + c.reason + (other_window ? " in another window" : "")));
            EXPECT_TRUE(second_seen.wait_for(id + " finished after.mov")) << "the batch did not go on";
            release();
            ASSERT_TRUE(seen.wait_for("1 ended"));
        }
    }
}

TEST_F(BatchCore, CancelStopsTheConverterRemovesItsPiecesAndSkipsTheRest) {
    std::ofstream(dir.path() / "slow1_part000.mp4") << "old";
    {
        Batches batches(converter(), recorder, 2, records());
        batches.start({source("slow1.mov"), source("b.mov"), source("c.mov")});
        ASSERT_TRUE(recorder.wait_for("1 converting slow1.mov 1/3"));
        while (!test::written_in_progress(dir.path(), "slow1_part001.mp4")) std::this_thread::sleep_for(10ms);
        batches.cancel(1);
        ASSERT_TRUE(recorder.wait_for("1 ended"));
        batches.cancel(1);  // an ended batch: nothing
    }
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"1 started 3", "1 converting slow1.mov 1/3",
                                                          "1 cancelled slow1.mov", "1 ended"}));
    EXPECT_EQ(test::read_file(dir / "started.log"), "slow1.mov\n");
    EXPECT_FALSE(fs::exists(dir / "slow1_part001.mp4")) << "a piece of the cancelled run stayed";
    EXPECT_EQ(test::read_file(dir / "slow1_part000.mp4"), "old") << "a piece that stood there before changed";
    EXPECT_EQ(test::read_file(dir / "slow1.mov"), "video");
}

TEST_F(BatchCore, ACancelledConverterThatWillNotEndIsEndedForGood) {
    Batches batches(converter(), recorder, 2, records());
    batches.start({source("stubborn.mov")});
    ASSERT_TRUE(recorder.wait_for("1 converting stubborn.mov 1/1"));
    while (!test::written_in_progress(dir.path(), "stubborn_part001.mp4")) std::this_thread::sleep_for(10ms);
    const auto cancelled_at = std::chrono::steady_clock::now();
    batches.cancel(1);
    ASSERT_TRUE(recorder.wait_for("1 cancelled stubborn.mov"));
    EXPECT_GE(std::chrono::steady_clock::now() - cancelled_at, Batches::grace_period - 100ms);
    EXPECT_FALSE(fs::exists(dir / "stubborn_part000.mp4"));
}

TEST_F(BatchCore, ABatchCancelledWhileItWaitsNeverStarts) {
    Batches batches(converter(), recorder, 1, records());
    batches.start({source("slow1.mov")});
    ASSERT_TRUE(recorder.wait_for("1 converting slow1.mov 1/1"));
    batches.start({source("waits.mov"), source("after.mov")});
    batches.start({source("next.mov")});
    ASSERT_TRUE(recorder.wait_for("3 waiting next.mov"));
    batches.cancel(2);
    EXPECT_TRUE(recorder.wait_for("2 cancelled waits.mov"));
    EXPECT_TRUE(recorder.wait_for("2 ended"));
    release();
    EXPECT_TRUE(recorder.wait_for("3 finished next.mov")) << "the cancelled waiter held up the line";
    EXPECT_EQ(test::read_file(dir / "started.log").find("waits.mov"), std::string::npos);
}

TEST_F(BatchCore, AQueuedSourceIsNotWrittenOverAndAnEndedOneMayBeConvertedAgain) {
    Batches batches(converter(), recorder, 2, records());
    batches.start({source("clip.mkv"), source("clip_part000.mp4")});
    EXPECT_TRUE(recorder.wait_for(
        "1 failed clip.mkv: its pieces would be written over clip_part000.mp4, which is waiting to be converted"));
    ASSERT_TRUE(recorder.wait_for("1 ended"));
    EXPECT_EQ(test::read_file(dir / "clip_part000.mp4"), "video");

    batches.start({dir / "clip.mkv"});
    EXPECT_TRUE(recorder.wait_for("2 finished clip.mkv"));
    batches.start({dir / "clip.mkv"});
    EXPECT_TRUE(recorder.wait_for("3 finished clip.mkv"));
}

TEST_F(BatchCore, ClosingSkipsWhatWaitsAndLetsTheRunningConversionsEnd) {
    {
        std::optional<std::jthread> releaser;  // ends after the batches: it frees their converters
        Batches batches(converter(), recorder, 2, records());
        batches.start({source("slow1.mov"), source("later.mov")});
        batches.start({source("slow2.mov")});
        ASSERT_TRUE(recorder.wait_for("1 converting slow1.mov 1/2"));
        ASSERT_TRUE(recorder.wait_for("2 converting slow2.mov 1/1"));
        batches.start({source("waits.mov")});
        ASSERT_TRUE(recorder.wait_for("3 waiting waits.mov"));
        releaser.emplace([this] {
            std::this_thread::sleep_for(200ms);
            release();
        });
    }
    const auto lines = recorder.lines();
    for (const std::string expected :
         {"1 finished slow1.mov", "2 finished slow2.mov", "1 ended", "2 ended", "3 ended"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
    EXPECT_EQ(recorder.pieces_of("slow1.mov"),
              (std::vector<std::string>{dir / "slow1_part000.mp4", dir / "slow1_part001.mp4"}));
    const std::string started = test::read_file(dir / "started.log");
    EXPECT_TRUE(started == "slow1.mov\nslow2.mov\n" || started == "slow2.mov\nslow1.mov\n") << started;
}

// On a real memory card's exFAT, slowTalk and slowtalk are one name: while one
// source converts, one whose pieces the card takes for the same is refused;
// a cancelled run leaves the earlier piece, and a finished one replaces it
// with nothing of either run's left over.
// A recorder whose report of a finished file named throwing* fails, as a
// report to a window that has gone might.
class ThrowingRecorder : public Recorder {
public:
    void file_finished(BatchId batch, const FileInBatch& file, const std::vector<std::string>& pieces) override {
        if (file.shown_name.starts_with("throwing")) throw std::runtime_error("the report could not be made");
        Recorder::file_finished(batch, file, pieces);
    }
    void file_waiting(BatchId batch, const FileInBatch& file) override {
        if (file.shown_name.starts_with("throwing")) throw std::runtime_error("the wait could not be told");
        Recorder::file_waiting(batch, file);
    }
};

// What a batch's worker throws past a conversion's own handling never ends
// the program: a failing report is that file's failure and the batch goes
// on; paths that cannot be read make an empty batch, and later drops still
// convert.
TEST_F(BatchCore, AnExceptionInAWorkerEndsOnlyWhatItBelongsTo) {
    ThrowingRecorder seen;
    Batches batches(converter(), seen, 2, records());
    batches.start({source("throwing.mov"), source("after.mov")});
    EXPECT_TRUE(seen.wait_for("1 failed throwing.mov: the report could not be made"));
    EXPECT_TRUE(seen.wait_for("1 finished after.mov"));
    EXPECT_TRUE(seen.wait_for("1 ended"));

    batches.start([]() -> std::vector<std::string> { throw std::runtime_error("the drop went away"); });
    EXPECT_TRUE(seen.wait_for("2 started 0"));
    EXPECT_TRUE(seen.wait_for("2 ended"));
    batches.start({source("later.mov")});
    EXPECT_TRUE(seen.wait_for("3 finished later.mov"));

    // A file whose wait for a converter cannot be told gives up its place
    // in the line: those behind it are served.
    ThrowingRecorder one_by_one;
    Batches one_converter(converter(), one_by_one, 1, records());
    one_converter.start({source("slow.mov")});
    ASSERT_TRUE(one_by_one.wait_for("1 converting slow.mov 1/1"));
    one_converter.start({source("throwing.mkv")});
    EXPECT_TRUE(one_by_one.wait_for("2 failed throwing.mkv: the wait could not be told"));
    one_converter.start({source("behind.mov")});
    EXPECT_TRUE(one_by_one.wait_for("3 waiting behind.mov"));
    release();
    EXPECT_TRUE(one_by_one.wait_for("3 finished behind.mov"));
}

// Of two sources with one stem in one drop, whatever their letter case,
// the second would replace the first one's pieces: it is refused, naming
// the first, and so is a file dropped twice. A later drop of it replaces
// the pieces as any later conversion does.
TEST_F(BatchCore, OfTwoSourcesWithOneStemInADropTheSecondIsRefused) {
    Batches batches(converter(), recorder, 2, records());
    batches.start({source("talk.mkv"), source("Talk.mov"), source("other.mov"), dir / "talk.mkv",
                   dir / "./other.mov", source("talks.mov")});
    ASSERT_TRUE(recorder.wait_for("1 ended"));
    for (const std::string line :
         {"1 finished talk.mkv", "1 failed Talk.mov: its pieces would replace those of talk.mkv, dropped with it",
          "1 finished other.mov", "1 failed talk.mkv was dropped twice", "1 failed other.mov was dropped twice",
          "1 finished talks.mov"}) {
        const auto lines = recorder.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_EQ(test::read_file(dir / "started.log"), "talk.mkv\nother.mov\ntalks.mov\n");

    batches.start({dir / "Talk.mov"});
    ASSERT_TRUE(recorder.wait_for("2 finished Talk.mov"));
    EXPECT_EQ(test::read_file(dir / "started.log"), "talk.mkv\nother.mov\ntalks.mov\nTalk.mov\n");
}

// What a crash left of a run (a record that nobody holds) is settled before
// a drop of the same source or pieces is judged, never taken for another
// window's conversion: a finished run's pieces move into place, one that
// did not finish loses its own; then the drop converts. A run held by a
// converting guard still refuses it.
TEST_F(BatchCore, ARunThatACrashLeftIsSettledBeforeADropInItsWayIsJudged) {
    using namespace std::string_literals;
    const struct {
        std::string source, notes, second_piece;  // what its piece 001 holds after
    } cases[] = {{"finished.mov", "finished\0"s, "left"}, {"cut.mov", "", ""}};
    Batches batches(converter(), recorder, 2, records());
    BatchId batch = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string stem = c.source.substr(0, c.source.size() - 4);
        const std::string work = ".vorlo-video-cutter-00000000000000a" + std::to_string(batch);
        fs::create_directory(dir.path() / work);
        for (const char* n : {"000", "001"}) std::ofstream(dir.path() / work / (stem + "_part" + n + ".mp4")) << "left";
        std::ofstream(records_dir.path() / (std::to_string(batch) + ".run"))
            << "vorlo-video-cutter run 2\nsource\0"s + (dir / c.source) + "\0work\0"s + work + '\0' + c.notes;
        batches.start({source(c.source)});
        ++batch;
        ASSERT_TRUE(recorder.wait_for(std::to_string(batch) + " finished " + c.source));
        const auto lines = recorder.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::to_string(batch) + " settling before " + c.source),
                  lines.end());
        EXPECT_EQ(test::read_file(dir / (stem + "_part000.mp4")), "piece");
        EXPECT_EQ(fs::exists(dir / (stem + "_part001.mp4")) ? test::read_file(dir / (stem + "_part001.mp4")) : "",
                  c.second_piece);
        EXPECT_FALSE(fs::exists(dir.path() / work));
    }
    for (const auto& entry : fs::directory_iterator(records_dir.path())) EXPECT_NE(entry.path().extension(), ".run");
}

// A drop that waits for an earlier run to be settled (here one that its
// guard holds and never ends) can be cancelled meanwhile.
TEST_F(BatchCore, ADropWaitingForAnEarlierRunToBeSettledCanBeCancelled) {
    RunRecord held = records().look().record(source("talk.mov"));
    held.note_work_folder(".vorlo-video-cutter-00000000000000ab");
    held.notes().finished();
    Batches batches(converter(), recorder, 2, records());
    const BatchId batch = batches.start({dir / "talk.mov"});
    ASSERT_TRUE(recorder.wait_for("1 settling before talk.mov"));
    batches.cancel(batch);
    EXPECT_TRUE(recorder.wait_for("1 cancelled talk.mov"));
    EXPECT_FALSE(fs::exists(dir / "started.log")) << "it converted while the earlier run was not settled";
}

TEST_F(BatchCore, OnARealExfatCardNamesThatDifferOnlyInCaseAreOne) {
    if (const std::string why = test::why_no_fuse(test::exfat_helper); !why.empty()) GTEST_SKIP() << why;
    test::ExfatVolume card;
    std::ofstream(card / "slowTalk_part000.mp4") << "old";
    for (const char* name : {"slowTalk.mkv", "slowtalk.mov"}) std::ofstream(card / name) << "video";
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(card.path())) names.insert(entry.path().filename());
        return names;
    };

    Batches batches(converter(), recorder, 2, records());
    batches.start({card / "slowTalk.mkv"});
    ASSERT_TRUE(recorder.wait_for("1 converting slowTalk.mkv 1/1"));
    batches.start({card / "slowtalk.mov"});
    EXPECT_TRUE(recorder.wait_for(
        "2 failed slowtalk.mov: its pieces would be written over those of slowTalk.mkv, which is being converted"));
    while (!test::written_in_progress(card.path(), "slowTalk_part001.mp4")) std::this_thread::sleep_for(10ms);
    batches.cancel(1);
    ASSERT_TRUE(recorder.wait_for("1 cancelled slowTalk.mkv"));
    EXPECT_EQ(test::read_file(card / "slowTalk_part000.mp4"), "old");
    EXPECT_EQ(listing(), (std::set<std::string>{"slowTalk.mkv", "slowTalk_part000.mp4", "slowtalk.mov"}));

    release();
    batches.start({card / "slowtalk.mov"});
    ASSERT_TRUE(recorder.wait_for("3 finished slowtalk.mov"));
    EXPECT_EQ(test::read_file(card / "slowtalk_part000.mp4"), "piece");
    EXPECT_EQ(test::read_file(card / "slowtalk_part001.mp4"), "new");
    const auto left = listing();
    EXPECT_EQ(left.size(), 4u) << "a piece twice, or something of a run stayed";
    EXPECT_EQ(left.count("slowTalk.mkv") + left.count("slowtalk.mov"), 2u);
}

// The character of a code point of four hex digits, in UTF-8.
std::string utf8_of_code_point(const std::string& hex) {
    const auto c = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) return {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

// Whether the card takes `second` for the file made under `first`. Each
// question has names of its own: the kernel remembers names it has looked up.
class CardNames {
public:
    explicit CardNames(const test::ExfatVolume& card) : card_(card) {}

    bool one(const std::string& first, const std::string& second) {
        const std::string prefix = std::to_string(++asked_) + " ";
        std::ofstream(card_ / (prefix + first)).close();
        const bool found = fs::exists(card_ / (prefix + second));
        fs::remove(card_ / (prefix + first));
        return found;
    }

private:
    const test::ExfatVolume& card_;
    int asked_ = 0;
};

TEST(LetterCase, OnARealExfatCardTheProgramTakesTheSameNamesForOne) {
    if (const std::string why = test::why_no_fuse(test::exfat_helper); !why.empty()) GTEST_SKIP() << why;
    test::ExfatVolume card;
    CardNames names(card);
    for (const auto& [first, second, one] : test::letter_case_pairs) {
        EXPECT_EQ(names.one(first, second), one) << first << " and " << second;
        EXPECT_EQ(names.one(second, first), one) << second << " and " << first;
    }
}

// Every pair of Unicode's own upper- and lower-case mappings that the card
// takes for one, the program takes for one too. The program may fold more
// (letters newer than the card's table): that costs a wait, never a piece.
TEST(LetterCase, WhatARealExfatCardTakesForOneTheProgramDoesToo) {
    if (const std::string why = test::why_no_fuse(test::exfat_helper); !why.empty()) GTEST_SKIP() << why;
    test::ExfatVolume card;
    CardNames names(card);
    std::ifstream data(VORLO_UNICODE_DATA);
    ASSERT_TRUE(data) << VORLO_UNICODE_DATA;
    std::size_t asked = 0;
    for (std::string line; std::getline(data, line);) {
        std::vector<std::string> fields;
        for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
            end = line.find(';', start);
            fields.push_back(line.substr(start, end - start));
        }
        const std::string character = utf8_of_code_point(fields.at(0));
        for (const std::string& other : {fields.at(12), fields.at(13)}) {
            if (other.size() != 4 || fields.at(0).size() != 4) continue;  // beyond the upcase tables
            const std::string mapped = utf8_of_code_point(other);
            ++asked;
            if (names.one(character, mapped)) {
                EXPECT_EQ(folded_name(character), folded_name(mapped)) << fields.at(0) << " and " << other;
            }
        }
    }
    EXPECT_GT(asked, 1000u) << "Unicode's data were not read";
}

// The files of a drop that are yet to be converted, on the disk beside the
// records.
std::size_t kept_drops(const test::TempDir& records) {
    return static_cast<std::size_t>(
        std::count_if(fs::directory_iterator(records.path()), fs::directory_iterator(),
                      [](const auto& entry) { return entry.path().extension() == ".drop"; }));
}

// A drop is kept while it converts and goes once it is done or cancelled;
// one the program ended on (a logout) comes back at the next start, its
// interrupted file first, and goes on only when the user says so.
TEST_F(BatchCore, ADropIsKeptUntilItIsDoneOrCancelledAndComesBackAfterTheProgramEnded) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "done");
        fs::remove(dir.path() / "release");
        Recorder seen;
        Batches batches(converter(), seen, 2, records());
        batches.start({source("slow.mov"), source("a.mov")});
        ASSERT_TRUE(seen.wait_for("1 converting slow.mov 1/2"));
        EXPECT_EQ(kept_drops(records_dir), 1u);
        if (cancelled) batches.cancel(1);
        else release();
        ASSERT_TRUE(seen.wait_for("1 ended"));
        EXPECT_EQ(kept_drops(records_dir), 0u);
    }
    fs::remove(dir.path() / "release");
    {
        Batches batches(converter(), recorder, 2, records());
        batches.start({source("slow1.mov"), source("b.mov")});
        ASSERT_TRUE(recorder.wait_for("1 converting slow1.mov 1/2"));
        batches.cancel_all();
    }
    EXPECT_EQ(kept_drops(records_dir), 1u);
    EXPECT_FALSE(fs::exists(dir / "b_part000.mp4"));
    // What else stands among the kept drops holds nothing up and hides
    // nothing: pipes under their names, and a drop far too large to read.
    for (const char* name : {"0000000000000000.drop", "0000000000000000.run"})
        ASSERT_EQ(mkfifo((records_dir / name).c_str(), 0600), 0) << name;
    {
        std::ofstream large(records_dir / "ffffffffffffffff.drop", std::ios::binary);
        large << "vorlo-video-cutter drop 1\n";
        const std::string file("file\0/nowhere/clip.mov\0", 23);
        for (std::size_t written = 0; written <= (16u << 20); written += file.size()) large << file;
    }
    Recorder next;
    Batches batches(converter(), next, 2, records());
    batches.settle_ended_runs();
    ASSERT_TRUE(next.wait_for("interrupted: slow1.mov 2"));
    for (const char* name : {"0000000000000000.drop", "0000000000000000.run", "ffffffffffffffff.drop"})
        fs::remove(records_dir / name);
    release();
    batches.resume_interrupted();
    ASSERT_TRUE(next.wait_for("1 ended"));
    EXPECT_EQ(next.lines(), (std::vector<std::string>{"interrupted: slow1.mov 2", "1 started 2",
                                                       "1 converting slow1.mov 1/2", "1 finished slow1.mov",
                                                       "1 converting b.mov 2/2", "1 finished b.mov", "1 ended"}));
    EXPECT_EQ(kept_drops(records_dir), 0u);
    EXPECT_EQ(records().interrupted_runs().size(), 0u);
}

// A file whose interrupted run cannot go on fails by name when resumed.
// Its run is given up only where the file is gone from a folder that can be
// reached: no later start offers it. One whose folder is out of reach (a
// card not plugged in) waits for a later start with its closed pieces.
TEST_F(BatchCore, AnInterruptedFileGoneSinceIsGivenUpAndOneOutOfReachWaits) {
    const fs::path away = dir.path().string() + "-unplugged";
    const struct {
        std::string what;
        std::function<void()> take_away, bring_back;
        std::size_t offered_after;
    } cases[] = {
        {"deleted", [&] { fs::remove(dir.path() / "slow.mov"); }, [] {}, 0},
        {"its folder unplugged", [&] { fs::rename(dir.path(), away); }, [&] { fs::rename(away, dir.path()); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Recorder first;
            Batches batches(converter(), first, 2, records());
            batches.start({source("slow.mov")});
            ASSERT_TRUE(first.wait_for("1 converting slow.mov 1/1"));
            batches.cancel_all();
        }
        ASSERT_EQ(records().interrupted_runs().size(), 1u);
        c.take_away();
        {
            Recorder next;
            Batches batches(converter(), next, 2, records());
            batches.settle_ended_runs();
            ASSERT_TRUE(next.wait_for("interrupted: slow.mov 1"));
            batches.resume_interrupted();
            ASSERT_TRUE(next.wait_for("1 ended")) << testing::PrintToString(next.lines());
            EXPECT_EQ(next.lines()[2], "1 failed slow.mov: No such file or directory");
        }
        c.bring_back();
        EXPECT_EQ(records().interrupted_runs().size(), c.offered_after);
        EXPECT_EQ(kept_drops(records_dir), 0u);
    }
}

}  // namespace
}  // namespace vorlo
