#include "conversion/conversion_job.h"

#include "system/child_process.h"
#include "conversion/converter_command.h"
#include "conversion/converter_output.h"
#include "conversion/display_text.h"
#include "conversion/settlement.h"
#include "conversion/source_path.h"
#include "system/error_text.h"
#include "system/standard_error.h"
#include "system/utf8_path.h"
#include "system/file_access.h"
#include "work_folder.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t longest_reason = 160;
// One file name on the file systems that people keep videos on, counted
// as file_name_length counts.
constexpr std::size_t longest_file_name = 255;
constexpr std::size_t longest_piece_path = 1023;

// A missing file or a folder needs no converter to be told apart, and the
// user gets a plainer word for it than the converter's.
void require_file(const fs::path& source, const std::string& shown_name) {
    std::error_code ec;
    const fs::file_type type = entry_type(long_path(source), ec, true);
    if (ec) throw std::runtime_error(shown_name + ": " + error_text(ec));
    if (type == fs::file_type::directory) {
        throw std::runtime_error(shown_name + " is a folder, not a video file");
    }
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The converter would start only to fail on its first piece; the user is
// better told which folder refused and why.
void require_writable_folder(const std::string& folder, const std::string& shown_name) {
    if (const std::error_code ec = folder_write_access(folder)) {
        throw std::runtime_error(one_line(
            shown_name + ": cannot write the pieces into " + folder + ": " + error_text(ec), longest_reason));
    }
}

// "notes.txt: Invalid data found when processing input (ffmpeg ended with
// exit status 1)": the file, the converter's own reason, how it ended. A
// piece that could not be opened (its folder renamed or made read-only
// meanwhile) is named with the reason it was given.
std::string failure_description(const SourceFile& source, const ConverterOutput& output,
                                const ExitStatus& status) {
    const std::string ending = !status.succeeded()               ? "(ffmpeg ended with " + status.describe() + ")"
                               : !output.wrote_its_statistics() ? "(ffmpeg was ended before it finished)"
                                                                : "(ffmpeg could not finish writing the pieces)";
    const auto cause = [&](const std::string& line) {
        return std::string(cause_of(replace_all(line, source.path, source.shown_name)));
    };
    if (!output.unwritable_piece().empty()) {
        const std::string reason = output.piece_error_line().empty() ? "" : ": " + cause(output.piece_error_line());
        return one_line(source.shown_name + ": cannot write the piece " + output.unwritable_piece() + reason,
                        longest_reason) +
               " " + ending;
    }
    if (output.error_line().empty()) return source.shown_name + " could not be converted " + ending;
    return one_line(source.shown_name + ": " + cause(output.error_line()), longest_reason) + " " + ending;
}

// The converter expands the pattern into a buffer of 1,024 bytes and
// refuses a longer piece path with no word of why. It writes them in the
// run's work folder.
void require_piece_paths_fit(const SourceFile& source) {
    const std::size_t piece_path_bytes = (source.parts.directory.empty() ? 0 : source.parts.directory.size() + 1) +
                                         work_folder_name_length + 1 +
                                         source.parts.name.size() + std::string_view("_part000.mp4").size();
    if (piece_path_bytes > longest_piece_path) {
        throw std::runtime_error(source.shown_name + ": the path of its pieces is too long for the converter (" +
                                 std::to_string(piece_path_bytes) + " bytes; at most " +
                                 std::to_string(longest_piece_path) + ")");
    }
}

// A name whose pieces' names the file system cannot hold fails before the
// converter starts, with a reason that says so.
void require_piece_names_fit(const SourceFile& source) {
    const std::size_t piece_name_length = file_name_length(source.parts.name + "_part000.mp4");
    if (piece_name_length > longest_file_name) {
        throw std::runtime_error(source.shown_name + ": the name is too long for the names of its pieces (" +
                                 std::to_string(piece_name_length) + " " + file_name_length_unit + "; at most " +
                                 std::to_string(longest_file_name) + " can be written)");
    }
}

// The pieces' pattern inside the work folder, spelled as the source's
// folder is, for the converter.
std::string work_pattern(const SourceFile& source, const std::string& work_name) {
    SourcePath in_work = source.parts;
    in_work.directory = join_path(source.parts.directory, work_name);
    return output_pattern(in_work);
}

// The guard settles the run; where it ended before it could (ended for
// good after a stop) or left something for later, the window takes the
// settlement up where it stopped. A run that cannot be settled now (its
// folder was moved or went away meanwhile, a piece could not go back) is
// left with its record to a later start.
Settlement settled_run(RunRecord& record, const SourceFile& source, const RecordedRun& run) {
    try {
        RunNotes notes = record.notes();
        const Settlement settled = settle_run(run, notes);
        if (!settled.settled) record.leave_for_later();
        return settled;
    } catch (const std::exception&) {
        record.leave_for_later();
        throw std::runtime_error(source.shown_name + ": its folder was moved or went away while it converted");
    }
}

// A folder, a link or a pipe under a piece's name is somebody's and never
// moves: the run would convert only to keep its pieces aside. The pieces'
// names are looked at from 000 on, as far as they stand.
void require_piece_names_free(const SourceFile& source) {
    for (std::size_t i = 0;; ++i) {
        const std::string piece = piece_path(source.parts, i);
        std::error_code ec;
        const fs::file_type type = entry_type(long_path(path_from_utf8(piece)), ec);
        if (ec) return;
        if (type != fs::file_type::regular) {
            throw std::runtime_error(
                one_line(source.shown_name + ": " + in_the_way(split_source_path(piece).filename, type), longest_reason));
        }
    }
}

// Where the converter starts: a new run's work folder, noted before it is
// made; or an interrupted run's, going on from its last whole piece.
struct Start {
    std::string work_name;
    Resumption from;
};

// Whether the source has pieces already: where it has none, nothing of the
// user's is at stake and each piece may move into place as soon as it is
// whole. One under a later number alone is found when its piece would move.
bool has_pieces(const SourceFile& source) {
    std::error_code ec;
    entry_type(long_path(path_from_utf8(piece_path(source.parts, 0))), ec);
    return ec != std::errc::no_such_file_or_directory;
}

Start start_run(const SourceFile& source, RunRecord& record) {
    const std::optional<SourceState> now = source_state_of(long_path(path_from_utf8(source.path)));
    const RecordedRun earlier = record.read();
    if (earlier.work_folder.empty()) {
        const std::string work_name = work_folder_name(record.token());
        record.note_work_folder(work_name, now, !has_pieces(source));
        make_work_folder(source, work_name);
        return {work_name, {}};
    }
    // A source changed since is converted from the start.
    const bool changed = source_changed(earlier.source_state, now);
    RunNotes notes = record.notes();
    if (changed && now) notes.source_state(*now);
    try {
        return {earlier.work_folder, resume_run(earlier, notes, changed)};
    } catch (const std::runtime_error& e) {
        record.leave_for_later();  // as interrupted as it was
        throw std::runtime_error(one_line(source.shown_name + ": " + e.what(), longest_reason));
    }
}

// Somebody gave the run up (Cancel): an interrupted one loses what it kept.
void give_up(RunRecord& record, RecordedRun& run) {
    if (run.finished || run.settled) return;
    record.notes().given_up();
    run.given_up = true;
}

// Said rather than thrown: the window gives the run up all the same once
// its guard has ended.
void note_given_up(RunRecord& record) {
    try {
        record.notes().given_up();
    } catch (const std::exception& e) {
        write_line_to_standard_error(std::string("vorlo-video-cutter: ") + e.what());
    }
}

// The record is the conversion's only while its guard runs.
class StopAttached {
public:
    StopAttached(ConversionStop* stop, RunRecord& record) : stop_(stop) {
        if (stop_) stop_->attach(&record);
    }
    ~StopAttached() {
        if (stop_) stop_->attach(nullptr);
    }
    StopAttached(const StopAttached&) = delete;
    StopAttached& operator=(const StopAttached&) = delete;

private:
    ConversionStop* stop_;
};

}  // namespace

void ConversionStop::give_up() {
    {
        std::lock_guard lock(mutex_);
        given_up_ = true;
        if (record_) note_given_up(*record_);
    }
    child.request();
}

void ConversionStop::attach(RunRecord* record) {
    std::lock_guard lock(mutex_);
    record_ = record;
    if (record_ && given_up_) note_given_up(*record_);
}

void require_convertible(const SourceFile& source) {
    if (const auto trouble = name_trouble(source.path)) throw std::runtime_error(source.shown_name + ": " + *trouble);
    require_file(path_from_utf8(source.path), source.shown_name);
    require_writable_folder(source.parts.directory.empty() ? "." : source.parts.directory, source.shown_name);
    require_piece_names_fit(source);
    require_piece_paths_fit(source);
    require_piece_names_free(source);
}

std::size_t convert_to_pieces(const Converter& converter, const SourceFile& source, RunRecord& record,
                              const ProgressReader& on_progress, ConversionStop* stop) {
    require_convertible(source);

    const Start start = start_run(source, record);
    ConverterOutput output;
    const double start_seconds = std::chrono::duration<double>(start.from.start).count();
    const bool early = record.read().early;
    const auto forward_and_read = [&](std::string_view chunk) {
        pass_on_to_standard_error(chunk);
        if (!output.feed(chunk) || !on_progress) return;
        // A run that goes on is as far as its closed pieces, and more.
        const auto position = output.position();
        on_progress({output.duration(), position ? std::optional(*position + start_seconds) : std::nullopt,
                     start_seconds, early ? record.read().placed_early : 0});
    };
    std::vector<std::string> argv = {converter.guard_path, std::to_string(record.handle_for_guard())};
    for (std::string& arg : converter_arguments(converter.ffmpeg_path, source.path,
                                                work_pattern(source, start.work_name), start.from.next_piece,
                                                start.from.start)) {
        argv.push_back(std::move(arg));
    }
    ExitStatus status;
    try {
        const StopAttached attached(stop, record);
        status = run_process(argv, forward_and_read, stop ? &stop->child : nullptr, record.handle_for_guard());
    } catch (...) {
        settled_run(record, source, record.read());  // the guard did not start: what it was to write goes
        throw;
    }
    output.finish();
    RecordedRun run = record.read();
    const bool stopped = stop && stop->child.requested();
    if (stopped && !stop->keep) {
        give_up(record, run);
    } else if (!run.finished && !run.settled && !run.interrupted &&
               (stopped || status.ending == ExitStatus::Ending::signalled)) {
        // Its guard was killed, or ended outright as Windows ends a program
        // when the program ends, before it could settle the run.
        record.notes().interrupted();
        run.interrupted = true;
    }
    const Settlement settled = settled_run(record, source, run);
    if (settled.stuck) throw std::runtime_error(*settlement_text(run, settled));
    if (stopped && !(run.finished && !settled.abandoned)) throw ConversionCancelled(source.shown_name);
    if (settled.abandoned) throw std::runtime_error(*settlement_text(run, settled));
    if (settled.interrupted) {
        throw ConversionInterrupted(
            one_line(failure_description(source, output, status), longest_reason) +
            "; the pieces it finished are kept, to go on from when the program starts again");
    }
    // Why the guard gave the run up before it finished (its converter did
    // not start, or wrote nothing).
    if (!run.finished && run.abandoned)
        throw std::runtime_error(one_line(source.shown_name + ": " + *run.abandoned, longest_reason));
    // The guard notes that the converter finished only when it ended well
    // and whole: its pieces are the file's whoever put them in place, also
    // where the guard itself was killed after that.
    if (!run.finished) throw std::runtime_error(failure_description(source, output, status));
    return settled.placed;
}

}  // namespace vorlo
