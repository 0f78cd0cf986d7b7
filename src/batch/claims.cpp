#include "batch/claims.h"

#include "conversion/utf8_path.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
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

std::string state_of(bool running) { return running ? "is being converted" : "is waiting to be converted"; }

// The same rules against the conversions of other windows; this window's
// own running ones pass, as they have been checked above.
void check_against_other_windows(const SourceFile& file, const std::vector<RecordedRun>& running) {
    const std::string& name = file.shown_name;
    for (const RecordedRun& run : running) {
        const SourceFile other = parse_source_file(run.source_path);
        if (same_file(other.path, file.path)) {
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

}  // namespace

void Claims::queue(const SourceFile& file) {
    std::lock_guard lock(mutex_);
    entries_.push_back({&file, false});
}

void Claims::check_against_this_window(const SourceFile& file) const {
    for (const Entry& other : entries_) {
        if (other.file == &file) continue;
        const std::string& name = file.shown_name;
        const std::string& other_name = other.file->shown_name;
        if (other.running && same_file(other.file->path, file.path)) {
            throw std::runtime_error(name + " is already being converted");
        }
        if (other.running && same_pieces(*other.file, file)) {
            throw std::runtime_error(name + ": its pieces would be written over those of " + other_name +
                                     ", which is being converted");
        }
        if (writes_over(file, *other.file)) {
            throw std::runtime_error(name + ": its pieces would be written over " + other_name + ", which " +
                                     state_of(other.running));
        }
        if (other.running && writes_over(*other.file, file)) {
            throw std::runtime_error(name + " is being written as a piece of " + other_name);
        }
    }
}

RunRecord Claims::start(const SourceFile& file) {
    std::lock_guard lock(mutex_);
    check_against_this_window(file);
    const RunRecords::Look look = records_.look();
    check_against_other_windows(file, look.runs());
    RunRecord record = look.record(file.path);
    const auto self =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.file == &file; });
    if (self == entries_.end()) {
        entries_.push_back({&file, true});
    } else {
        self->running = true;
    }
    return record;
}

void Claims::release(const SourceFile& file) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.file == &file; });
}

}  // namespace vorlo
