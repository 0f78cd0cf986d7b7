#pragma once

#include "app/batch_row.h"
#include "app/notices.h"
#include "app/tk_root.h"
#include "app/window_scale.h"
#include "batch/batch_observer.h"

#include <map>
#include <memory>
#include <string>

namespace vorlo {

// What the window shows of the batches: the status line, a row for each
// running batch (a few at most, the rest summed up in one line, so the
// drop area keeps its room) and the notices. UI thread only.
class BatchesView {
public:
    BatchesView(TkRoot& root, std::string status_line, WindowScale scale);
    ~BatchesView();

    BatchesView(const BatchesView&) = delete;
    BatchesView& operator=(const BatchesView&) = delete;

    void batch_started(BatchId batch);
    void draw(BatchId batch, BatchRow::StateSource newest);
    void batch_ended(BatchId batch);

    // `icon` is "info" or "error".
    void notice(const std::string& icon, const std::string& title, const std::string& message);
    void set_status(const std::string& text, const std::string& colour) const;
    // Each row's name shortened to the row's width again.
    void fit_names() const;

private:
    static constexpr std::size_t rows_shown = 3;

    void arrange_rows();

    TkRoot& root_;
    const WindowScale scale_;
    std::string status_line_;
    std::string more_line_;
    Notices notices_;
    std::map<BatchId, std::unique_ptr<BatchRow>> rows_;
};

}  // namespace vorlo
