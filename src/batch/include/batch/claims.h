#pragma once

#include "conversion/run_record.h"
#include "conversion/source_path.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlo {

// What the queued and running conversions read and write, so that no
// conversion writes over the source of another, queued or running, and no
// two write the same pieces. Names are compared as file systems that ignore
// letter case compare them. Files are known by address: each stays put in
// its batch. The conversions that other windows of this user run are known
// by their records, and kept apart in the same way.
//
// A lookup per file, whatever the number queued: queued files that have a
// piece's name are found by their folder and the stem they belong to; the
// running ones, at most a converter's worth, are checked one by one, with
// the same file however its path is spelled counting once.
class Claims {
public:
    explicit Claims(RunRecords records) : records_(std::move(records)) {}

    // A batch's files are being read: no conversion starts until they are
    // queued, so that none writes over a file dropped before it started.
    // The UI thread's part: it never waits on a check that asks a folder.
    void begin_reading();
    void end_reading();

    // The file waits to be converted: nothing may write over it.
    void queue(const SourceFile& file);

    // What a start waits for: an earlier run in its way that is not
    // converting any more, being settled by its guard or, where nobody
    // holds its record (a crash), by the start itself.
    struct Settling {
        std::function<void()> waiting;                 // once, before it waits
        std::function<void(const std::string&)> tell;  // what a person must hear of it
        std::function<bool()> cancelled;               // the wait ends: ConversionCancelled
    };
    // Its conversion starts, and the run's record with it: the record of
    // its `interrupted` run, to go on with, where it still stands. Throws
    // std::runtime_error with a reason that names the other file when it
    // would collide with another conversion, here or in another window, or
    // with an earlier run that could not be settled.
    RunRecord start(const SourceFile& file, const Settling& settling,
                    const std::optional<std::filesystem::path>& interrupted = std::nullopt);

    const RunRecords& records() const { return records_; }

    // Its conversion ended or never will run; nothing when not claimed.
    void release(const SourceFile& file);

private:
    static constexpr std::chrono::milliseconds settling_recheck{100};

    void check_against_this_window(const SourceFile& file) const;
    void settle_earlier(const SourceFile& file, const RecordedRun& earlier, const Settling& settling) const;
    void forget_queued(const SourceFile& file);

    const RunRecords records_;
    std::mutex reading_mutex_;
    std::condition_variable read_;
    std::size_t batches_reading_ = 0;
    std::mutex mutex_;  // the rest
    // Queued files with a piece's name, by their folder and the stem whose
    // piece they would be, both folded.
    std::unordered_multimap<std::string, const SourceFile*> queued_pieces_;
    std::vector<const SourceFile*> running_;
};

// Whether two files are one file, compared as files, however their paths
// spell it (an 8.3 short name, a link, "..").
bool same_source_file(const SourceFile& a, const SourceFile& b);

// One stem, one result per drop: for each file of a drop, the earlier file
// of the same drop whose pieces its own would replace (the same stem in the
// same folder, letter case folded), if any. A lookup per file: only names
// that fold alike have their folders compared.
std::vector<std::optional<std::size_t>> earlier_with_the_same_pieces(const std::vector<SourceFile>& drop);

}  // namespace vorlo
