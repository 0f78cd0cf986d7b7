#pragma once

#include "conversion/source_path.h"

#include <mutex>
#include <vector>

namespace vorlo {

// What the queued and running conversions read and write, so that no
// conversion writes over the source of another, queued or running, and no
// two write the same pieces. The same file counts once however its path is
// spelled. Files are known by address: each stays put in its batch.
class Claims {
public:
    // The file waits to be converted: nothing may write over it.
    void queue(const SourceFile& file);
    // Its conversion starts. Throws std::runtime_error with a reason that
    // names the other file when it would collide with another conversion.
    void start(const SourceFile& file);
    // Its conversion ended or never will run; nothing when not claimed.
    void release(const SourceFile& file);

private:
    struct Entry {
        const SourceFile* file;
        bool running;
    };

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace vorlo
