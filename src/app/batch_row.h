#pragma once

#include "app/progress_text.h"
#include "app/tk_root.h"

#include <cstddef>
#include <string>

namespace vorlo {

// What a batch's row shows.
struct BatchRowState {
    std::string filename;  // the file being converted
    std::size_t place = 0;  // its place in the batch, from 1
    std::size_t count = 0;  // files in the batch
    ProgressView progress;
};

// A running batch's row between the drop area and the status line: the
// file being converted, its place in the batch, a progress bar with the
// per-cent done, and the time left. UI thread only.
class BatchRow {
public:
    BatchRow(const TkRoot& root, std::string path) : root_(root), path_(std::move(path)) {}

    // Builds the row and packs it just above `status_line`.
    void create(const std::string& status_line) const;
    void show(const BatchRowState& state) const;
    void remove() const;

private:
    std::string part(const char* name) const { return path_ + "." + name; }
    void show_bar(const ProgressView& progress) const;

    const TkRoot& root_;
    std::string path_;
};

}  // namespace vorlo
