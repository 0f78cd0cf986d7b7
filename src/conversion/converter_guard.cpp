#include "conversion/converter_guard.h"

#include "closed_pieces.h"
#include "conversion/converter_output.h"
#include "conversion/run_record.h"
#include "conversion/settlement.h"
#include "conversion/source_path.h"
#include "system/utf8_path.h"
#include "system/file_access.h"
#include "system/sleep_inhibitor.h"
#include "system/standard_error.h"
#include "guard_process.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace vorlo::guard {
namespace {

namespace fs = std::filesystem;

// A converter may end well having written nothing at all. It numbers the
// pieces on from the first it was given, so a run that wrote any wrote that
// one: in the work folder, or in place already if it moved as it closed.
bool wrote_a_piece(const RecordedRun& run, std::size_t first, const RecordedRun& now) {
    if (now.placed_early > first) return true;
    const SourceFile source = parse_source_file(run.source_path);
    const fs::path piece = pieces_folder(source.parts) / path_from_utf8(run.work_folder) /
                           path_from_utf8(piece_path({"", source.parts.filename, source.parts.name}, first));
    return file_size_of(long_path(piece)).value_or(0) > 0;
}

// Notes how the run ended, then settles it. What cannot be settled now (its
// folder cannot be reached, a piece could not go back) is left, with its
// record, to the window or the next start; the window reads the rest from
// the record.
void settle(GuardedRecord& record, RecordedRun run) {
    try {
        RunNotes notes = record.notes();
        if (run.finished) notes.finished();
        const Settlement settled = settle_run(run, notes);
        if (settled.stuck) write_line_to_standard_error("vorlo-video-cutter: " + *settlement_text(run, settled));
    } catch (const std::exception& e) {
        write_line_to_standard_error(std::string("vorlo-video-cutter: ") + e.what());
    }
}

// How long the source plays, noted once the converter has said it, for
// the next start to tell how much of an interrupted run was done.
void note_source_length(RunNotes notes, const ConverterOutput& output, bool& noted) {
    if (noted || !output.duration()) return;
    noted = true;
    try {
        notes.source_length(std::chrono::microseconds(static_cast<std::int64_t>(*output.duration() * 1e6)));
    } catch (const std::exception& e) {
        write_line_to_standard_error(std::string("vorlo-video-cutter: the source's length could not be noted: ") +
                                     e.what());
    }
}

}  // namespace

ExitStatus run(std::intptr_t record_handle, const std::vector<std::string>& converter_argv) {
    GuardedRecord record(record_handle);
    std::optional<RecordedRun> run = record.read();
    if (!run || run->work_folder.empty()) throw std::runtime_error("the run's record is not readable");
    watch_stop_requests();
    // Held here rather than by the window: a closed window's conversion
    // goes on, and the computer stays awake for it until it ends.
    const SleepInhibitor awake("Converting " + parse_source_file(run->source_path).shown_name);

    ConverterOutput output;
    ClosedPieces closed(*run, record.notes());
    bool length_noted = run->source_length.has_value();
    ExitStatus status;
    try {
        status = run_process(
            converter_argv,
            [&](std::string_view chunk) {
                pass_on_to_standard_error(chunk);  // the window's reader may have gone
                output.feed(chunk);
                note_source_length(record.notes(), output, length_noted);
                closed.look();
            },
            nullptr, record_handle, ProcessGroup::ours);
    } catch (const std::exception& e) {
        run->abandoned = e.what();  // the converter did not start
        record.notes().abandoned(*run->abandoned);
        settle(record, *run);
        return {ExitStatus::Ending::exited, 1};
    }
    output.finish();
    // What was noted while it converted: its closed pieces, those in place.
    RecordedRun ended = record.read().value_or(*run);
    // Exit status 0 alone is no proof: a converter ended by another program
    // (a kill on Windows may give it any code) has not said it finished.
    ended.finished =
        status.succeeded() && output.wrote_its_statistics() && !stop_requested() && !output.output_failed();
    if (ended.finished && !wrote_a_piece(*run, run->closed.size(), ended)) {
        ended.finished = false;
        record.notes().abandoned("the converter wrote no piece");
    }
    // Stopped rather than failed (asked to by a logout, a shutdown, its
    // window; killed): its closed pieces are kept to go on from, unless
    // somebody gave it up (Cancel, noted before the stop was asked).
    if (!ended.finished && !ended.given_up &&
        (stop_requested() || status.ending == ExitStatus::Ending::signalled)) {
        record.notes().interrupted();
        ended.interrupted = true;
    }
    settle(record, ended);
    return status;
}

}  // namespace vorlo::guard
