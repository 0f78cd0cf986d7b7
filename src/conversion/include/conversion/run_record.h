#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlo {

class LockedFile;

// An earlier piece moved aside while a conversion runs: both are file
// names in the source's folder.
struct SetAside {
    std::string kept;   // a hidden name that is never a piece's
    std::string piece;  // the name it had and gets back

    bool operator==(const SetAside&) const = default;
};

// What a run's record says.
struct RecordedRun {
    std::string source_path;
    std::vector<SetAside> set_aside;
    bool converter_started = false;
};

// The record of one conversion while it runs: a file in the records folder
// that the conversion holds, and its converter with it, since a converter
// goes on when the window closes. It names the source and, before they
// move, the earlier pieces set aside. A record that nobody holds any more
// is of a run whose program ended before it could tidy up; the next window
// that looks finishes that run's work (RunRecords).
class RunRecord {
public:
    // Records nothing: for a program that has no records folder.
    RunRecord();
    RunRecord(RunRecord&&) noexcept;
    RunRecord& operator=(RunRecord&&) noexcept;
    ~RunRecord();  // the run is over: its record goes

    // A name part unique to this run.
    const std::string& token() const { return token_; }

    // Written to the disk before the caller acts on it. Throws std::system_error.
    void note_set_aside(const std::vector<SetAside>& pieces);
    void note_converter_started();

    // The record's file, for the converter to hold as long as it runs.
    std::optional<std::intptr_t> handle_for_converter() const;

private:
    friend class RunRecords;
    RunRecord(const std::filesystem::path& folder, const std::string& source_path);

    std::string token_;
    std::unique_ptr<LockedFile> file_;
};

// The records folder that every window of this user shares, so that two
// windows never convert the same source or write the same pieces at once.
class RunRecords {
public:
    // None: conversions are kept apart within this window only, and earlier
    // pieces set aside are put back by this window alone.
    explicit RunRecords(std::optional<std::filesystem::path> folder);

    // Holds the folder against every other window while the caller looks
    // at the runs and records its own.
    class Look {
    public:
        // The runs that are still held by a program or its converter. Runs
        // that nobody holds are finished first: their earlier pieces are put
        // back or dropped, as what their converter left decides.
        const std::vector<RecordedRun>& running() const { return running_; }
        RunRecord record(const std::string& source_path) const;

    private:
        friend class RunRecords;
        Look() = default;

        std::optional<std::filesystem::path> folder_;
        std::shared_ptr<LockedFile> lock_;
        std::vector<RecordedRun> running_;
    };
    Look look() const;

private:
    std::optional<std::filesystem::path> folder_;
};

}  // namespace vorlo
