#include "batch/claims.h"

#include "conversion/conversion_job.h"
#include "conversion/letter_case.h"
#include "system/file_access.h"
#include "system/utf8_path.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// The files, not their spellings: a link, "..", a namespace's prefix or
// an 8.3 short name reach the same file.
bool same_file(const fs::path& a, const fs::path& b) {
    const auto first = file_identity(a);
    return first && first == file_identity(b);
}

// Whether the name may be the 8.3 short name of a longer one: at most
// eight characters with a tilde that something follows, then at most three
// of an extension. Windows writes "TALKRE~1.MKV" and wine "TALK~YT4.MKV".
bool may_be_short_name(std::string_view name) {
    const std::size_t dot = std::min(name.rfind('.'), name.size());
    const std::string_view base = name.substr(0, dot);
    const std::size_t tilde = base.rfind('~');
    return base.size() <= 8 && name.size() - dot <= 4 && tilde != std::string_view::npos &&
           tilde + 1 < base.size();
}

// Names first: a folder is asked only about a file of the same name, or of
// a name that may be another's short name, so that a share that stops
// answering holds up only the files that are in it.
bool same_source(const SourceFile& a, const SourceFile& b) {
    const bool may_be_one = folded_name(a.parts.filename) == folded_name(b.parts.filename) ||
                            may_be_short_name(a.parts.filename) || may_be_short_name(b.parts.filename);
    return may_be_one && same_source_file(a, b);
}

fs::path folder_of(const SourceFile& file) {
    return path_from_utf8(file.parts.directory.empty() ? "." : file.parts.directory);
}

// Names are compared as a file system that ignores letter case compares
// them: on a memory card or NTFS, "Talk" and "talk" name the same pieces.
// Where the file system tells them apart, a refusal costs only a wait.
bool same_pieces(const SourceFile& a, const SourceFile& b) {
    return folded_name(a.parts.name) == folded_name(b.parts.name) && same_file(folder_of(a), folder_of(b));
}

// Whether the pieces of `writer` would be written over `file`.
bool writes_over(const SourceFile& writer, const SourceFile& file) {
    SourcePath folded_writer = writer.parts;
    folded_writer.name = folded_name(writer.parts.name);
    return is_piece_name(folded_writer, folded_name(file.parts.filename)) &&
           same_file(folder_of(writer), folder_of(file));
}

// Where a piece of `stem` in the folder of `file` would be known: "/v/./"
// is "/v".
std::string piece_key(const SourceFile& file, std::string_view stem) {
    fs::path folder = folder_of(file).lexically_normal();
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folded_name(utf8_of(folder)) + '\0' + folded_name(stem);
}

// Where a queued file is known, if it has a piece's name.
std::optional<std::string> queued_key(const SourceFile& file) {
    const std::string folded = folded_name(file.parts.filename);
    const auto stem = stem_of_piece(folded);
    if (!stem) return std::nullopt;
    return piece_key(file, *stem);
}

// The same rules against the conversions of other windows; this window's
// own running ones pass, as they have been checked above.
void check_against_other_windows(const SourceFile& file, const std::vector<RecordedRun>& running) {
    const std::string& name = file.shown_name;
    for (const RecordedRun& run : running) {
        const SourceFile other = parse_source_file(run.source_path);
        if (same_source(other, file)) {
            throw std::runtime_error(name + " is already being converted in another window");
        }
        if (same_pieces(other, file)) {
            throw std::runtime_error(name + ": its pieces would be written over those of " + other.shown_name +
                                     ", which is being converted in another window");
        }
        if (writes_over(file, other)) {
            throw std::runtime_error(name + ": its pieces would be written over " + other.shown_name +
                                     ", which is being converted in another window");
        }
        if (writes_over(other, file)) {
            throw std::runtime_error(name + " is being written as a piece of " + other.shown_name +
                                     " in another window");
        }
    }
}

bool in_the_way(const SourceFile& file, const RecordedRun& run) {
    const SourceFile other = parse_source_file(run.source_path);
    return same_source(other, file) || same_pieces(other, file) || writes_over(file, other) ||
           writes_over(other, file);
}

// A run in the way of `file` that converts no more: its settlement is
// awaited rather than taken for a conversion. One that nobody holds ended
// in a crash; one held past converting is being settled by its guard.
std::optional<RecordedRun> unsettled_in_the_way(const SourceFile& file, const std::vector<RecordedRun>& runs) {
    for (const RecordedRun& run : runs) {
        if (!in_the_way(file, run)) continue;
        if (state_of(run) != RunState::converting || !RunRecords::is_held(run.record)) return run;
    }
    return std::nullopt;
}

}  // namespace

bool same_source_file(const SourceFile& a, const SourceFile& b) {
    return same_file(path_from_utf8(a.path), path_from_utf8(b.path));
}

std::vector<std::optional<std::size_t>> earlier_with_the_same_pieces(const std::vector<SourceFile>& drop) {
    std::vector<std::optional<std::size_t>> earlier(drop.size());
    std::unordered_multimap<std::string, std::size_t> first_of_pieces;
    for (std::size_t i = 0; i < drop.size(); ++i) {
        const SourceFile& file = drop[i];
        if (!is_absolute_path(file.path)) continue;  // no file here: refused as such
        const std::string key = piece_key(file, file.parts.name);
        const auto [first, last] = first_of_pieces.equal_range(key);
        const auto same = std::find_if(first, last, [&](const auto& other) {
            return same_file(folder_of(drop[other.second]), folder_of(file));
        });
        if (same != last) earlier[i] = same->second;
        else first_of_pieces.emplace(key, i);
    }
    return earlier;
}

void Claims::begin_reading() {
    std::lock_guard lock(reading_mutex_);
    ++batches_reading_;
}

void Claims::end_reading() {
    std::lock_guard lock(reading_mutex_);
    --batches_reading_;
    read_.notify_all();
}

void Claims::queue(const SourceFile& file) {
    const auto key = queued_key(file);
    if (!key) return;  // nothing writes over a file without a piece's name
    std::lock_guard lock(mutex_);
    queued_pieces_.emplace(*key, &file);
}

void Claims::check_against_this_window(const SourceFile& file) const {
    const std::string& name = file.shown_name;
    for (const SourceFile* other : running_) {
        const std::string& other_name = other->shown_name;
        if (same_source(*other, file)) throw std::runtime_error(name + " is already being converted");
        if (same_pieces(*other, file)) {
            throw std::runtime_error(name + ": its pieces would be written over those of " + other_name +
                                     ", which is being converted");
        }
        if (writes_over(file, *other)) {
            throw std::runtime_error(name + ": its pieces would be written over " + other_name +
                                     ", which is being converted");
        }
        if (writes_over(*other, file))
            throw std::runtime_error(name + " is being written as a piece of " + other_name);
    }
    const auto [first, last] = queued_pieces_.equal_range(piece_key(file, file.parts.name));
    for (auto queued = first; queued != last; ++queued) {
        if (queued->second == &file) continue;
        throw std::runtime_error(name + ": its pieces would be written over " + queued->second->shown_name +
                                 ", which is waiting to be converted");
    }
}

RunRecord Claims::start(const SourceFile& file, const Settling& settling,
                        const std::optional<fs::path>& interrupted) {
    {
        std::unique_lock reading(reading_mutex_);
        read_.wait(reading, [&] { return batches_reading_ == 0; });
    }
    bool told_waiting = false;
    for (;;) {
        std::optional<RecordedRun> earlier;
        {
            std::lock_guard lock(mutex_);
            check_against_this_window(file);
            const RunRecords::Look look = records_.look();
            // Its own interrupted run is no other's, unless another window
            // has taken it up meanwhile.
            std::vector<RecordedRun> runs = look.runs();
            const bool goes_on = interrupted && std::erase_if(runs, [&](const RecordedRun& run) {
                                     return run.record == *interrupted && !RunRecords::is_held(run.record);
                                 }) > 0;
            earlier = unsettled_in_the_way(file, runs);
            if (!earlier) {
                check_against_other_windows(file, runs);
                RunRecord record = goes_on ? look.resume(*interrupted) : look.record(file.path);
                forget_queued(file);
                running_.push_back(&file);
                return record;
            }
        }
        // Outside the locks: a share that does not answer holds up only
        // the files whose runs it holds.
        if (!told_waiting && settling.waiting) settling.waiting();
        told_waiting = true;
        if (settling.cancelled && settling.cancelled()) throw ConversionCancelled(file.shown_name);
        settle_earlier(file, *earlier, settling);
    }
}

void Claims::settle_earlier(const SourceFile& file, const RecordedRun& earlier, const Settling& settling) const {
    // A drop of the same source again gives up what was interrupted of it.
    switch (records_.settle_if_ended(earlier.record, settling.tell, RunRecords::Unfinished::give_up)) {
        case RunRecords::Ended::held:
            // Its guard is settling it, which takes a moment. Looked at
            // again shortly rather than waited for on its lock: a guard on a
            // share that does not answer would hold a wait that no cancel
            // could end.
            std::this_thread::sleep_for(settling_recheck);
            return;
        case RunRecords::Ended::settled:
            return;
        case RunRecords::Ended::left:
            throw std::runtime_error(file.shown_name + ": an earlier conversion of " +
                                     parse_source_file(earlier.source_path).shown_name +
                                     " could not be settled; its record waits for a later start");
    }
}

void Claims::release(const SourceFile& file) {
    std::lock_guard lock(mutex_);
    forget_queued(file);
    std::erase(running_, &file);
}

void Claims::forget_queued(const SourceFile& file) {
    const auto key = queued_key(file);
    if (!key) return;
    const auto [first, last] = queued_pieces_.equal_range(*key);
    for (auto queued = first; queued != last; ++queued) {
        if (queued->second == &file) {
            queued_pieces_.erase(queued);
            return;
        }
    }
}

}  // namespace vorlo
