// Settling a run with each of its file calls made to fail, or the
// settlement stopped there as a kill would, one call at a time: whatever
// the call and however it fails, no piece is lost, only whole pieces stand
// under the pieces' names, and a later start ends with all of the new
// pieces in place or all of the earlier ones, the new ones then kept.

#include "conversion/run_record.h"
#include "conversion/settlement.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

struct Stopped {};  // the settlement's process ended there

// The system's own calls, but for those numbered (from 1) in `faults`,
// which fail with the error given, or where the settlement stops for 0.
class FaultyFiles final : public SettlementFiles {
public:
    explicit FaultyFiles(std::map<std::size_t, int> faults = {}) : faults_(std::move(faults)) {}

    std::error_code rename(const fs::path& from, const fs::path& to) override {
        if (auto ec = fault("rename " + from.filename().string())) return *ec;
        return system_files().rename(from, to);
    }
    std::error_code rename_to_free_name(const fs::path& from, const fs::path& to) override {
        if (auto ec = fault("rename " + from.filename().string())) return *ec;
        return system_files().rename_to_free_name(from, to);
    }
    std::error_code remove(const fs::path& path) override {
        if (auto ec = fault("remove " + path.filename().string())) return *ec;
        return system_files().remove(path);
    }
    std::error_code sync(const fs::path& path, bool folder) override {
        if (auto ec = fault("sync " + path.filename().string())) return *ec;
        return system_files().sync(path, folder);
    }
    Entries list(const fs::path& folder, std::error_code& ec) override {
        if (auto failed = fault("list " + folder.filename().string())) {
            ec = *failed;
            return {};
        }
        return system_files().list(folder, ec);
    }
    std::error_code make_folder(const fs::path& folder) override {
        if (auto ec = fault("make " + folder.filename().string())) return *ec;
        return system_files().make_folder(folder);
    }
    std::uintmax_t size_of(const fs::path& file, std::error_code& ec) override {
        if (auto failed = fault("size " + file.filename().string())) {
            ec = *failed;
            return 0;
        }
        return system_files().size_of(file, ec);
    }
    fs::file_type type_of(const fs::path& path, std::error_code& ec) override {
        if (auto failed = fault("look " + path.filename().string())) {
            ec = *failed;
            return fs::file_type::none;
        }
        return system_files().type_of(path, ec);
    }

    std::size_t calls() const { return calls_; }
    const std::vector<std::string>& trace() const { return trace_; }

private:
    std::optional<std::error_code> fault(std::string call) {
        trace_.push_back(std::move(call));
        const auto fault = faults_.find(++calls_);
        if (fault == faults_.end()) return std::nullopt;
        if (fault->second == 0) throw Stopped{};
        return std::error_code(fault->second, std::generic_category());
    }

    std::map<std::size_t, int> faults_;
    std::size_t calls_ = 0;
    std::vector<std::string> trace_;
};

const std::string work = ".vorlo-video-cutter-00000000000000ab";

// Earlier pieces 000 to 003, new ones 000 to 002, a file of another name.
struct Folder {
    test::TempDir dir, records;

    Folder() {
        for (int i = 0; i < 4; ++i) write(dir.path() / piece(i), "old" + std::to_string(i));
        write(dir.path() / "other_part001.mp4", "other");
        write(dir.path() / "talk.mov", "source");
        fs::create_directory(dir.path() / work);
        for (int i = 0; i < 3; ++i) write(dir.path() / work / piece(i), "new" + std::to_string(i));
    }
    static std::string piece(int i) { return "talk_part00" + std::to_string(i) + ".mp4"; }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    // Every file under the folder, by its path below it, with its content.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            found[fs::relative(entry.path(), dir.path()).string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return found;
    }
};

// No content is lost, and under each piece's name stands its earlier or its
// new content, never another's.
void expect_nothing_lost(const Folder& folder, bool placed) {
    const auto files = folder.files();
    std::map<std::string, int> seen;
    for (const auto& [path, content] : files) ++seen[content];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(seen["new" + std::to_string(i)], 1) << "new" << i;
    for (int i = 3; i < 4; ++i) EXPECT_EQ(seen["old" + std::to_string(i)], 1) << "old" << i;
    for (int i = 0; i < 3 && !placed; ++i) EXPECT_EQ(seen["old" + std::to_string(i)], 1) << "old" << i;
    EXPECT_EQ(seen["other"], 1);
    EXPECT_EQ(seen["source"], 1);
    for (int i = 0; i < 4; ++i) {
        const auto at = files.find(Folder::piece(i));
        if (at == files.end()) continue;
        EXPECT_TRUE(at->second == "old" + std::to_string(i) || at->second == "new" + std::to_string(i))
            << Folder::piece(i) << " holds " << at->second;
    }
}

// Only once the record says the new pieces are in place may the earlier
// ones go.
bool record_says_placed(const Folder& folder) {
    using namespace std::string_literals;
    for (const auto& entry : fs::directory_iterator(folder.records.path())) {
        std::ifstream in(entry.path());
        const std::string text(std::istreambuf_iterator<char>(in), {});
        if (text.find("\0placed\0"s) != std::string::npos) return true;
    }
    return false;
}

// After a later start: all new pieces in place and nothing else of the
// run's, or all earlier ones as they were and the new ones kept in the
// work folder; no record left.
void expect_settled_whole(const Folder& folder) {
    const auto files = folder.files();
    std::map<std::string, std::string> expected = {
        {"other_part001.mp4", "other"}, {"talk.mov", "source"}, {Folder::piece(3), "old3"}};
    const bool placed = files.count(Folder::piece(0)) && files.at(Folder::piece(0)) == "new0";
    for (int i = 0; i < 3; ++i) {
        if (placed) expected[Folder::piece(i)] = "new" + std::to_string(i);
        else {
            expected[Folder::piece(i)] = "old" + std::to_string(i);
            expected[(fs::path(work) / Folder::piece(i)).string()] = "new" + std::to_string(i);
        }
    }
    EXPECT_EQ(files, expected);
    EXPECT_FALSE(fs::exists(folder.dir.path() / work / "earlier"));
    EXPECT_EQ(fs::exists(folder.dir.path() / work), !placed);
    for (const auto& entry : fs::directory_iterator(folder.records.path()))
        EXPECT_NE(entry.path().extension(), ".run") << "a record was left";
}

// Settles a finished run as its guard would, with `files`; a settlement that
// stopped or left something undone leaves the record to a later start.
Settlement settle_with(Folder& folder, SettlementFiles& files) {
    RunRecord record = RunRecords(folder.records.path()).look().record(folder.dir / "talk.mov");
    record.note_work_folder(work);
    RunNotes noting = record.notes();
    noting.finished();
    try {
        const Settlement settled = settle_run(record.read(), noting, files);
        if (!settled.settled) record.leave_for_later();
        return settled;
    } catch (const Stopped&) {
        record.leave_for_later();
        return {};
    }
}

void a_later_start(const Folder& folder) {
    RunRecords(folder.records.path()).settle_ended_runs([](const std::string&) {});
}

const struct {
    const char* name;
    int error;
} faults[] = {{"EPERM", EPERM}, {"EBUSY", EBUSY}, {"ENOSPC", ENOSPC}, {"EIO", EIO}, {"stopped", 0}};

// Each step of settling, from its first call after those `before`, made to
// fail or stop in turn.
void sweep(const std::map<std::size_t, int>& before) {
    std::size_t steps = 0;
    {
        Folder folder;
        FaultyFiles clean(before);
        settle_with(folder, clean);
        steps = clean.calls();
        expect_settled_whole(folder);
    }
    const std::size_t first = before.empty() ? 1 : before.rbegin()->first + 1;
    for (const auto& fault : faults) {
        for (std::size_t step = first; step <= steps; ++step) {
            Folder folder;
            std::map<std::size_t, int> failing = before;
            failing[step] = fault.error;
            FaultyFiles faulty(failing);
            const Settlement settled = settle_with(folder, faulty);
            SCOPED_TRACE(std::string(fault.name) + " at step " + std::to_string(step) + ": " + faulty.trace()[step - 1]);
            expect_nothing_lost(folder, settled.placed == 3 || record_says_placed(folder));
            if (settled.abandoned) {
                RecordedRun run;
                run.source_path = folder.dir / "talk.mov";
                const auto told = settlement_text(run, settled);
                ASSERT_TRUE(told);
                EXPECT_TRUE(told->starts_with("talk.mov: ")) << *told;
                EXPECT_EQ(told->find('\n'), std::string::npos) << *told;
            }
            a_later_start(folder);
            expect_settled_whole(folder);
        }
    }
}

TEST(Settlement, EveryStepOfAMoveIntoPlaceMayFailOrStopAndNoPieceIsLost) { sweep({}); }

// The step that moves `piece` into place: its second rename, after the
// earlier piece of its name was set aside.
std::size_t moving_in_of(const std::string& piece) {
    Folder folder;
    FaultyFiles traced;
    settle_with(folder, traced);
    const auto& calls = traced.trace();
    const auto aside = std::find(calls.begin(), calls.end(), "rename " + piece);
    const auto moved_in = std::find(aside + 1, calls.end(), "rename " + piece);
    if (moved_in == calls.end()) throw std::logic_error(piece + " was never moved in");
    return static_cast<std::size_t>(moved_in - calls.begin()) + 1;
}

// The undo of a move that failed half-way (the second piece could not move
// in), each of its steps made to fail or stop in turn.
TEST(Settlement, EveryStepOfAnUndoMayFailOrStopAndNoPieceIsLost) {
    sweep({{moving_in_of(Folder::piece(1)), EPERM}});
}

// A settlement stopped half-way through the moves and taken up again (by
// the window, whose guard was killed) counts every piece of the run, those
// placed before the stop too: the count comes from the record.
TEST(Settlement, ASettlementTakenUpCountsThePiecesPlacedBeforeItStopped) {
    Folder stopped;
    RunRecord record = RunRecords(stopped.records.path()).look().record(stopped.dir / "talk.mov");
    record.note_work_folder(work);
    RunNotes notes = record.notes();
    notes.finished();
    FaultyFiles stopping({{moving_in_of(Folder::piece(1)), 0}});
    EXPECT_THROW(settle_run(record.read(), notes, stopping), Stopped);
    const Settlement settled = settle_run(record.read(), notes);
    EXPECT_TRUE(settled.settled);
    EXPECT_EQ(settled.placed, 3u);
    EXPECT_EQ(test::read_file(stopped.dir / Folder::piece(0)), "new0");
}

// An interrupted run keeps the pieces it noted closed, as they were noted,
// and its record: a piece changed since ends them, and what the converter
// was writing goes. Given up, nothing of it stays and the earlier pieces
// are as they were.
TEST(Settlement, AnInterruptedRunKeepsItsWholeClosedPiecesUntilItIsGivenUp) {
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        std::string piece_1;  // what its second piece holds now
        bool given_up;
        std::vector<std::string> kept;
    } cases[] = {
        {"as the guard left it", "new1", false, {"new0", "new1"}},
        {"its second piece torn since", "new", false, {"new0"}},
        {"given up", "new1", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        RunRecord record = RunRecords(folder.records.path()).look().record(folder.dir / "talk.mov");
        record.note_work_folder(work);
        RunNotes notes = record.notes();
        for (std::size_t n = 0; n < 2; ++n) notes.closed(n, {4, 900s});
        notes.interrupted();
        if (c.given_up) notes.given_up();
        Folder::write(folder.dir.path() / work / Folder::piece(1), c.piece_1);

        const Settlement settled = settle_run(record.read(), notes);
        EXPECT_EQ(settled.interrupted, !c.given_up);
        EXPECT_EQ(settled.settled, c.given_up);
        EXPECT_EQ(settled.closed_kept, c.kept.size());
        std::map<std::string, std::string> expected = {{"other_part001.mp4", "other"}, {"talk.mov", "source"}};
        for (int i = 0; i < 4; ++i) expected[Folder::piece(i)] = "old" + std::to_string(i);
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            expected[(fs::path(work) / Folder::piece(static_cast<int>(i))).string()] = c.kept[i];
        EXPECT_EQ(folder.files(), expected);
        EXPECT_EQ(fs::exists(folder.dir.path() / work), !c.given_up);
    }
}

// Pieces that moved into place as they closed (the source had none) are the
// run's: they stay while it is interrupted, go when it is given up, and
// count among its pieces when it finishes.
TEST(Settlement, PiecesPlacedAsTheyClosedAreTheRunsOwn) {
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        const char* ends;  // how the run ended
        std::map<std::string, std::string> left;
    } cases[] = {
        {"interrupted", "interrupted",
         {{"talk.mov", "source"}, {"talk_part000.mp4", "new0"}, {"talk_part001.mp4", "new1"}}},
        {"given up", "given up", {{"talk.mov", "source"}}},
        {"finished", "finished",
         {{"talk.mov", "source"},
          {"talk_part000.mp4", "new0"},
          {"talk_part001.mp4", "new1"},
          {"talk_part002.mp4", "new2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir, records;
        Folder::write(dir.path() / "talk.mov", "source");
        fs::create_directory(dir.path() / work);
        for (int i = 0; i < 3; ++i) Folder::write(dir.path() / work / Folder::piece(i), "new" + std::to_string(i));
        RunRecord record = RunRecords(records.path()).look().record(dir / "talk.mov");
        record.note_work_folder(work, std::nullopt, true);
        RunNotes notes = record.notes();
        for (std::size_t n = 0; n < 2; ++n) {
            notes.closed(n, {4, 900s});
            place_early(record.read(), notes, n);
        }
        const std::string ends = c.ends;
        if (ends != "finished") notes.interrupted();
        if (ends == "given up") notes.given_up();
        if (ends == "finished") notes.finished();

        const Settlement settled = settle_run(record.read(), notes);
        if (ends == "finished") {
            EXPECT_EQ(settled.placed, 3u);
        }
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.is_regular_file()) {
                found[entry.path().filename().string()] = test::read_file(entry.path());
            }
        }
        EXPECT_EQ(found, c.left);
        EXPECT_EQ(fs::exists(dir.path() / work), ends == "interrupted");
        if (ends == "interrupted") {
            EXPECT_EQ(settled.closed_kept, 2u);
            EXPECT_FALSE(fs::exists(dir.path() / work / Folder::piece(2))) << "what was being written stayed";
        }
    }
}

}  // namespace
}  // namespace vorlo
