#pragma once

#include "conversion/run_record.h"
#include "conversion/source_path.h"

#include <mutex>
#include <vector>

namespace vorlo {

// What the queued and running conversions read and write, so that no
// conversion writes over the source of another, queued or running, and no
// two write the same pieces. The same file counts once however its path is
// spelled. Files are known by address: each stays put in its batch. The
// conversions that other windows of this user run are known by their
// records, and kept apart in the same way.
class Claims {
public:
    explicit Claims(RunRecords records) : records_(std::move(records)) {}

    // The file waits to be converted: nothing may write over it.
    void queue(const SourceFile& file);
    // Its conversion starts, and the run's record with it. Throws
    // std::runtime_error with a reason that names the other file when it
    // would collide with another conversion, here or in another window.
    RunRecord start(const SourceFile& file);
    const RunRecords& records() const { return records_; }

    // Its conversion ended or never will run; nothing when not claimed.
    void release(const SourceFile& file);

private:
    struct Entry {
        const SourceFile* file;
        bool running;
    };

    void check_against_this_window(const SourceFile& file) const;

    const RunRecords records_;
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace vorlo
