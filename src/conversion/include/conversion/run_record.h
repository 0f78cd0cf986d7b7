#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/file_access.h"

namespace vorlo {

class LockedFile;

// A source's size, when it was last written, when anything of it last
// changed and which file it is, to tell whether it changed: a file swapped
// in under its name with the same size and its modification time set back
// is told by the other two. Records of version 0.3.0 noted the first two.
struct SourceState {
    std::uintmax_t size;
    std::int64_t modified;  // in the file system's own clock's ticks
    std::optional<std::int64_t> changed;
    std::optional<FileIdentity> identity;
};
// None where the file cannot be looked at.
std::optional<SourceState> source_state_of(const std::filesystem::path& file);
// Whether a source is not as `noted` any more: changed, or not to be looked
// at, or of a record that did not say how it was. Its closed pieces may
// then not be its own.
bool source_changed(const std::optional<SourceState>& noted, const std::optional<SourceState>& now);

// What a run's record says. A record is input like any other: read back,
// it is checked before anything is done by it.
struct RecordedRun {
    std::string source_path;  // absolute
    std::string work_folder;  // the name of the run's hidden folder beside the source
    // The converter ended with status 0 and nobody stopped it: its pieces
    // are to stay. Never guessed from what the pieces look like.
    bool finished = false;
    // Why the finished pieces could not all be moved into place (they are
    // then kept in the work folder), or why the guard gave up a run that
    // did not finish.
    std::optional<std::string> abandoned;
    // The pieces about to move into place, named before the first of them
    // moves, so that whoever goes on knows them all.
    std::optional<std::vector<std::string>> placing;
    // Once they all stand in place: how many, numbered from 000.
    std::optional<std::size_t> placed;
    // The pieces that the converter closed, in order from 000, each on the
    // disk before its note: a run cut short keeps them whole.
    struct ClosedPiece {
        std::uintmax_t size;
        std::chrono::microseconds length;
    };
    std::vector<ClosedPiece> closed;
    // The source had no pieces when the run began: each closed piece may
    // move into place at once, nothing of the user's being at stake.
    bool early = false;
    // Pieces from 000 on that were, or were about to be, moved into place
    // as soon as they closed: each is in the work folder if it did not move.
    std::size_t placed_early = 0;
    // The source as the run found it, to tell whether it changed before the
    // run goes on; none in a record of an older version.
    std::optional<SourceState> source_state;
    // How long the source plays, once the converter has said it.
    std::optional<std::chrono::microseconds> source_length;
    // The run stopped without finishing and without anybody's word to give
    // it up (a kill, a logout, a power cut): its closed pieces stay in its
    // work folder to go on from. Ended by a note that it goes on.
    bool interrupted = false;
    // Somebody gave the run up (Cancel, Discard, a new drop of its source):
    // it is settled as a run that did not finish.
    bool given_up = false;
    bool settled = false;  // nothing of the run is left to do

    // Earlier pieces that version 0.2.0 set aside beside the source while
    // its run converted: the hidden name, and the piece's name they get back.
    struct SetAside {
        std::string kept;
        std::string piece;
    };
    std::vector<SetAside> set_aside;

    std::filesystem::path record;  // the record it was read from, by a look
};

// Where a run stands, by its record. Each state is on the disk before the
// step that it allows, and says who may act: a run converting belongs to
// its guard; any other state, to whoever holds the record.
enum class RunState { converting, interrupted, finished, placing, placed, abandoned, settled };
RunState state_of(const RecordedRun& run);

// How long the run's first `pieces` closed pieces play together: where a
// run that goes on from them starts. Never beyond a count of microseconds,
// as a record is read.
std::chrono::microseconds closed_length(const RecordedRun& run, std::size_t pieces);

// The notes that move a run from state to state, each on the disk before
// the caller acts on it. Throws std::system_error.
class RunNotes {
public:
    explicit RunNotes(LockedFile& file) : file_(file) {}
    void closed(std::size_t number, const RecordedRun::ClosedPiece& piece);
    void source_length(std::chrono::microseconds length);
    void source_state(const SourceState& source);
    void early();
    void placing_early(std::size_t number);
    void interrupted();
    // The run goes on from its piece `next`: notes of that piece and later
    // ones are forgotten.
    void resumed(std::size_t next);
    void given_up();
    void finished();
    void placing(const std::vector<std::string>& pieces);
    void placed(std::size_t pieces);
    void abandoned(const std::string& reason);
    void settled();

private:
    LockedFile& file_;
};

// The record of one conversion while it runs: a file in the records folder
// that the conversion holds, and its guard and converter with it, since
// they go on when the window closes. It names the source and the run's
// hidden work folder before that folder is made; the guard adds how the
// converter ended and whether the pieces moved into place. A record that
// nobody holds any more is of a run whose guard ended before it could
// settle it; the next window settles it (RunRecords).
class RunRecord {
public:
    RunRecord(RunRecord&&) noexcept;
    RunRecord& operator=(RunRecord&&) noexcept;
    ~RunRecord();  // the run is over: its record goes

    // A name part unique to this run.
    const std::string& token() const { return token_; }

    // Written to the disk before the caller acts on it. Throws std::system_error.
    // `early`: whether its closed pieces may move into place at once.
    void note_work_folder(const std::string& name, const std::optional<SourceState>& source = std::nullopt,
                          bool early = false);

    // What the record says now, the guard's notes included.
    RecordedRun read() const;

    // For the window that settles a run whose guard ended before it could.
    RunNotes notes() { return RunNotes(*file_); }

    // The run cannot be settled now (its folder went away, a piece could
    // not go back): the record is let go as it is, for a later start.
    void leave_for_later();

    // The record's file, for the guard and its converter to hold as long as
    // they run.
    std::intptr_t handle_for_guard() const;

private:
    friend class RunRecords;
    RunRecord(const std::filesystem::path& folder, const std::string& source_path);
    RunRecord(std::string token, LockedFile file);

    std::string token_;
    std::unique_ptr<LockedFile> file_;
};

// The guard's side of a record it was handed by its open handle: what the
// run is, and the notes of how it ended, each on the disk before the guard
// acts on it. Throws std::system_error.
class GuardedRecord {
public:
    explicit GuardedRecord(std::intptr_t handle);
    GuardedRecord(GuardedRecord&&) noexcept;
    ~GuardedRecord();

    // None when the record is not one this program wrote.
    std::optional<RecordedRun> read() const;
    RunNotes notes() { return RunNotes(*file_); }

private:
    std::unique_ptr<LockedFile> file_;
};

// The records folder that every window of this user shares, so that two
// windows never convert the same source or write the same pieces at once.
class RunRecords {
public:
    explicit RunRecords(std::filesystem::path folder);

    // Holds the folder against every other window while the caller looks
    // at the runs and records its own.
    class Look {
    public:
        // Every run that has a record: those still held by a window or a
        // guard, and those that ended before they were settled.
        const std::vector<RecordedRun>& runs() const { return runs_; }
        RunRecord record(const std::string& source_path) const;
        // The record of an interrupted run, to go on with it: held from now
        // on. Throws std::runtime_error when another holds it or it has gone.
        RunRecord resume(const std::filesystem::path& record) const;

    private:
        friend class RunRecords;
        Look() = default;

        std::filesystem::path folder_;
        std::shared_ptr<LockedFile> lock_;
        std::vector<RecordedRun> runs_;
    };
    Look look() const;

    // Settles the runs whose guard ended before it could, each held while
    // it is settled. One that was converting is kept as interrupted, with
    // its closed pieces, for the user to go on with or give up. A run whose folder cannot be reached now (a drive that
    // is not plugged in) waits for a later look; a record that is not one of
    // this program's is refused, left as NAME.refused and said on standard
    // error. What the user must hear of (pieces that could not be put in
    // place or back) is told, one line each. May block as long as a file
    // system does not answer: never call it where that blocks a window.
    void settle_ended_runs(const std::function<void(const std::string&)>& tell) const;

    // The same for the one run of `record`, if nobody holds it: whether it
    // was held, settled whole, or left as it is for a later start. An
    // unfinished run is kept as interrupted, or given up (its pieces go)
    // when `give_up` says so. Throws std::runtime_error when its folder
    // cannot be reached now.
    enum class Ended { held, settled, left };
    enum class Unfinished { keep, give_up };
    Ended settle_if_ended(const std::filesystem::path& record, const std::function<void(const std::string&)>& tell,
                          Unfinished unfinished = Unfinished::keep) const;

    // The runs that were interrupted and that nobody holds.
    std::vector<RecordedRun> interrupted_runs() const;

    const std::filesystem::path& folder() const { return folder_; }

    // Whether a window, a guard or its converter holds the record.
    static bool is_held(const std::filesystem::path& record);

private:
    std::filesystem::path folder_;
};

}  // namespace vorlo
