#pragma once

#include "app/batch_row.h"
#include "app/done_notice.h"
#include "app/interrupted_row.h"
#include "app/keep_awake.h"
#include "app/notices.h"
#include "app/taskbar_progress.h"
#include "app/tk_root.h"
#include "app/window_scale.h"
#include "batch/batch_observer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorlo {

// How a file of a batch ended, for its notice.
struct FileOutcome {
    enum class Kind { finished, failed, cancelled };
    Kind kind;
    std::string name;
    std::string reason;               // of a failure: one line that names the file
    std::vector<std::string> pieces;  // those it wrote, when it finished
};

// What the window shows of the batches: the status line, a row for each
// running batch (a few at most, the rest summed up in one line, so the
// drop area keeps its room) and the notices: one for each file, until a
// few of a batch wait to be seen; the rest of that batch is summed up in
// one notice when it ends. While a batch converts, the computer is kept
// awake (where nothing can keep it awake, a line under the rows says so)
// and the taskbar shows how far all batches have come; a drop that is done
// is told of outside the window when the window is not the active one.
// UI thread only.
class BatchesView {
public:
    // The interrupted row stands above `drop_area`.
    BatchesView(TkRoot& root, std::string status_line, std::string drop_area, WindowScale scale);
    ~BatchesView();

    BatchesView(const BatchesView&) = delete;
    BatchesView& operator=(const BatchesView&) = delete;

    void batch_started(BatchId batch, std::size_t file_count);
    void draw(BatchId batch, BatchRow::StateSource newest);
    void batch_ended(BatchId batch);

    void file_ended(BatchId batch, const FileOutcome& outcome);

    // What an earlier start left interrupted, at the top until the user
    // resumes or discards it.
    void show_interrupted(const InterruptedSummary& summary);
    void hide_interrupted();
    // `icon` is "info" or "error".
    void notice(const std::string& icon, const std::string& title, const std::string& message);
    void set_status(const std::string& text, const std::string& colour) const;
    // Each row's name shortened to the row's width again.
    void fit_names() const;
    // The window is made no smaller than what it holds asks for, once Tk
    // has laid out what changed: the drop area's text, the rows and the
    // lines under them are never cut, in a narrow tile or dragged small.
    void keep_contents_whole();

private:
    static constexpr std::size_t rows_shown = 3;
    static constexpr std::size_t notices_waiting_per_batch = 3;

    // The outcomes of a batch that are summed up instead of shown.
    struct Summary {
        std::size_t finished = 0, failed = 0, cancelled = 0;
        std::string first_failure;
    };

    // How far a batch has come, for the taskbar, and how it ends.
    struct Drop {
        std::size_t place = 0;  // of the file last drawn, from 1; 0 before the first
        double file_done = 0;   // of that file, from 0 to 1
        std::size_t ended = 0;  // files that finished, failed or were cancelled
        bool cancelled = false;
        std::string converting;  // why the computer is kept awake for it, once it converts
        DropDone done;
    };

    BatchRowState note_progress(BatchId batch, BatchRowState state);
    void show_taskbar_progress();
    void tally(BatchId batch, const FileOutcome& outcome);
    void arrange_rows();
    void show_summary(const Summary& summary);
    void keep_awake();
    void show_unheld_note();
    static void set_minimum_size(ClientData view);

    TkRoot& root_;
    const WindowScale scale_;
    std::string status_line_;
    std::string drop_area_;
    std::string more_line_;
    Notices notices_;
    std::map<BatchId, std::unique_ptr<BatchRow>> rows_;
    std::unique_ptr<InterruptedRow> interrupted_;
    std::map<BatchId, Summary> summaries_;
    static constexpr const char* unheld_note = ".unheld_note";
    KeepAwake awake_;
    bool unheld_ = false;  // once nothing would keep the computer awake
    TaskbarProgress taskbar_;
    DoneNotice done_notice_;
    std::map<BatchId, Drop> drops_;
    bool minimum_pending_ = false;
};

}  // namespace vorlo
