#pragma once

#include "app/batch_row.h"
#include "app/keep_awake.h"
#include "app/notices.h"
#include "app/tk_root.h"
#include "app/window_scale.h"
#include "batch/batch_observer.h"

#include <map>
#include <memory>
#include <string>

namespace vorlo {

// How a file of a batch ended, for its notice.
struct FileOutcome {
    enum class Kind { finished, failed, cancelled };
    Kind kind;
    std::string text;  // the file's name; for a failure, the reason
};

// What the window shows of the batches: the status line, a row for each
// running batch (a few at most, the rest summed up in one line, so the
// drop area keeps its room) and the notices: one for each file, until a
// few of a batch wait to be seen; the rest of that batch is summed up in
// one notice when it ends. While a batch converts, the computer is kept
// awake; where nothing can keep it awake, a line under the rows says so.
// UI thread only.
class BatchesView {
public:
    BatchesView(TkRoot& root, std::string status_line, WindowScale scale);
    ~BatchesView();

    BatchesView(const BatchesView&) = delete;
    BatchesView& operator=(const BatchesView&) = delete;

    void batch_started(BatchId batch);
    void draw(BatchId batch, BatchRow::StateSource newest);
    void batch_ended(BatchId batch);

    void file_ended(BatchId batch, const FileOutcome& outcome);
    // `icon` is "info" or "error".
    void notice(const std::string& icon, const std::string& title, const std::string& message);
    void set_status(const std::string& text, const std::string& colour) const;
    // Each row's name shortened to the row's width again.
    void fit_names() const;

private:
    static constexpr std::size_t rows_shown = 3;
    static constexpr std::size_t notices_waiting_per_batch = 3;

    // The outcomes of a batch that are summed up instead of shown.
    struct Summary {
        std::size_t finished = 0, failed = 0, cancelled = 0;
        std::string first_failure;
    };

    void arrange_rows();
    void show_summary(const Summary& summary);
    void show_unheld_note();

    TkRoot& root_;
    const WindowScale scale_;
    std::string status_line_;
    std::string more_line_;
    Notices notices_;
    std::map<BatchId, std::unique_ptr<BatchRow>> rows_;
    std::map<BatchId, Summary> summaries_;
    KeepAwake awake_;
    bool awake_asked_ = false;
};

}  // namespace vorlo
