#pragma once

#include "conversion/run_record.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace vorlo {

// Notes in the run's record each piece that the converter has closed. The
// converter opens a piece only after it wrote the last one's index and
// closed it, so a piece is closed once the next one is there. Each is
// synced to the disk before its note, which is synced too: a noted piece
// is whole whatever happens to the run after it. Where the source had no
// pieces, each one then moves into place at once (place_early), for the
// user to have while the rest converts.
class ClosedPieces {
public:
    ClosedPieces(const RecordedRun& run, RunNotes notes);

    // Looks for pieces closed since: called whenever the converter has
    // said something, which it does at least twice a second as it works.
    void look();

private:
    std::filesystem::path piece(std::size_t number) const;
    void note(std::size_t number);

    void place(std::size_t number);

    RecordedRun run_;
    std::filesystem::path work_folder_;
    std::string stem_;
    RunNotes notes_;
    std::size_t noted_;  // a run that goes on has noted some before
    bool failed_ = false;  // said once; the run goes on, and later pieces are not noted
    bool placing_early_;   // until a piece cannot: the rest then waits for the run's end
};

}  // namespace vorlo
