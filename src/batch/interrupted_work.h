#pragma once

#include "batch/batch_observer.h"
#include "conversion/run_record.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorlo {

// What was interrupted and nobody has taken up: the files of the drops
// that were not seen through, in order, each with the record of its
// interrupted run if it had begun, and the runs of no kept drop (a window
// closed on them, whose converter was then killed).
struct InterruptedWork {
    struct File {
        std::string path;
        std::optional<RecordedRun> run;
    };
    std::vector<File> files;
    std::vector<std::filesystem::path> drops;  // the kept drops they came from

    bool empty() const { return files.empty() && drops.empty(); }
};

// Reads it from the records folder. A kept drop whose files have all ended
// (its window closed while its guards saw the last one through) goes.
InterruptedWork find_interrupted_work(const RunRecords& records);

// What a person is shown of it; the sources' lengths, where no record has
// them, are read with the converter at `ffmpeg_path`.
InterruptedSummary summarize(const InterruptedWork& work, const std::string& ffmpeg_path);

}  // namespace vorlo
