/*
 * Gathers from the records folder what is still to convert, and condenses it into what a person is
 * told. Files of the kept drops come first, then the runs that no drop accounts for. A run is
 * moved out of a shared map as a file takes it, so it is listed once. Summing up looks at the
 * sources themselves and may read their lengths, so it can take time.
 */
#include "interrupted_work.h"

#include "conversion/source_length.h"
#include "conversion/source_path.h"
#include "kept_drop.h"
#include "system/file_access.h"
#include "system/locked_file.h"
#include "system/utf8_path.h"

#include <algorithm>
#include <map>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// Reading a source's length takes the converter a moment: a drop of
// thousands of files is summed up without its length.
constexpr std::size_t most_sources_read = 20;

}  // namespace

InterruptedWork find_interrupted_work(const RunRecords& records) {
    // Keyed by the record's path, which a drop's token leads back to: token 7f gives 7f.run in the
    // records folder.
    std::map<fs::path, RecordedRun> runs;
    for (RecordedRun& run : records.interrupted_runs()) runs.emplace(run.record, std::move(run));
    InterruptedWork work;
    for (const InterruptedDrop& drop : interrupted_drops(records.folder())) {
        const std::size_t before = work.files.size();
        for (std::size_t i = 0; i < drop.paths.size(); ++i) {
            if (drop.ended[i]) continue;
            const auto started = drop.started.find(i);
            if (started == drop.started.end()) {
                work.files.push_back({drop.paths[i], std::nullopt});
                continue;
            }
            // A file that began and has no interrupted run any more ended
            // under its guard after its window had gone, or converts now.
            const auto run = runs.find(records.folder() / (started->second + ".run"));
            if (run == runs.end()) continue;
            work.files.push_back({drop.paths[i], std::move(run->second)});
            runs.erase(run);
        }
        // The list already holds earlier drops' files, so only growth counts: 3 before and still 3
        // after means this drop added nothing.
        if (work.files.size() == before) {
            remove_interrupted_drop(drop.file);
        } else {
            work.drops.push_back(drop.file);
        }
    }
    // The path is copied before the run is moved from, as braced initialisers are evaluated left
    // to right.
    for (auto& [record, run] : runs) work.files.push_back({run.source_path, std::move(run)});
    return work;
}

InterruptedSummary summarize(const InterruptedWork& work, const std::string& ffmpeg_path) {
    InterruptedSummary summary;
    summary.files = work.files.size();
    if (work.files.empty()) return summary;
    summary.first_name = parse_source_file(work.files.front().path).shown_name;
    std::chrono::microseconds total{0};
    bool total_known = work.files.size() <= most_sources_read;
    for (const InterruptedWork::File& file : work.files) {
        std::optional<std::chrono::microseconds> length;
        if (file.run) {
            length = file.run->source_length;
            const auto now = source_state_of(long_path(path_from_utf8(file.run->source_path)));
            if (source_changed(file.run->source_state, now)) {
                // It starts over, so its closed pieces do not count as done, though its recorded
                // length still counts towards the total.
                summary.changed.push_back(parse_source_file(file.path).shown_name);
            } else {
                summary.done += closed_length(*file.run, file.run->closed.size());
            }
        }
        if (!length && total_known) length = source_length(ffmpeg_path, file.path);
        if (length) total += *length;
        // One unknown length settles it: after it no further source is read, and the total stays
        // unset rather than too low.
        total_known = total_known && length;
    }
    if (total_known) summary.total = total;
    return summary;
}

}  // namespace vorlo
