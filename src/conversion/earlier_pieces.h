#pragma once

#include "conversion/run_record.h"
#include "conversion/source_path.h"

#include <filesystem>
#include <vector>

namespace vorlo {

// A source's earlier pieces, moved aside while a conversion runs, since the
// converter truncates a piece as soon as it starts to write it again: a run
// that does not finish leaves them exactly as they were.
class EarlierPieces {
public:
    // Moves every piece of `source` aside, each noted in `record` before it
    // moves. Throws std::runtime_error naming the piece that cannot move,
    // after putting back those that did.
    EarlierPieces(const SourceFile& source, RunRecord& record);
    ~EarlierPieces();  // puts them back unless the run settled it

    EarlierPieces(const EarlierPieces&) = delete;
    EarlierPieces& operator=(const EarlierPieces&) = delete;

    // The run finished: the pieces it wrote anew replace their earlier
    // ones, and earlier pieces beyond its count come back.
    void keep_new();
    // The run did not finish: its pieces go, and the earlier ones come back.
    void restore();

private:
    const SourceFile& source_;
    std::filesystem::path folder_;
    std::vector<SetAside> set_aside_;
    bool settled_ = false;
};

// Finishes what a run left when its program ended first: where its converter
// wrote whole pieces, they replace the earlier ones; otherwise its pieces go
// and the earlier ones come back.
void finish_ended_run(const RecordedRun& run);

}  // namespace vorlo
