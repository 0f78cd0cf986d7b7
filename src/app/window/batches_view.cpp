#include "app/batches_view.h"

#include "app/background_error.h"
#include "app/drop_target.h"

namespace vorlo {

namespace {

int fit_names_proc(ClientData view, Tcl_Interp* /*interp*/, int /*objc*/, Tcl_Obj* const* /*objv*/) {
    static_cast<BatchesView*>(view)->fit_names();
    return TCL_OK;
}

}  // namespace

BatchesView::BatchesView(TkRoot& root, std::string status_line, std::string drop_area, WindowScale scale)
    : root_(root),
      scale_(scale),
      status_line_(std::move(status_line)),
      drop_area_(std::move(drop_area)),
      more_line_(".more_batches"),
      notices_(root),
      awake_([this] {
          unheld_ = true;
          show_unheld_note();
      }),
      taskbar_(root),
      done_notice_(root) {
    root_.call({"label", more_line_, "-anchor", "w"});
    make_drop_target(root_, more_line_);
    Tcl_CreateObjCommand(root_.interp(), BatchRow::fit_names_command, fit_names_proc, this, nullptr);
}

BatchesView::~BatchesView() {
    Tcl_CancelIdleCall(set_minimum_size, this);
    Tcl_DeleteCommand(root_.interp(), BatchRow::fit_names_command);
}

void BatchesView::keep_contents_whole() {
    if (minimum_pending_) return;
    minimum_pending_ = true;
    Tcl_DoWhenIdle(set_minimum_size, this);
}

// The packer's request for the window is what its contents need whole.
void BatchesView::set_minimum_size(ClientData view) {
    auto& self = *static_cast<BatchesView*>(view);
    self.minimum_pending_ = false;
    try {
        self.root_.call({"update", "idletasks"});
        self.root_.call({"wm", "minsize", ".", self.root_.call({"winfo", "reqwidth", "."}),
                         self.root_.call({"winfo", "reqheight", "."})});
    } catch (const std::exception& e) {
        report_background_error(e.what());
    }
}

void BatchesView::fit_names() const {
    for (const auto& [batch, row] : rows_) {
        try {
            row->fit_name_to_width();
        } catch (const std::exception& e) {
            report_background_error(e.what());
        }
    }
}

void BatchesView::batch_started(BatchId batch, std::size_t file_count) {
    drops_[batch].done.files = file_count;
    auto row = std::make_unique<BatchRow>(root_, ".batch" + std::to_string(batch), scale_);
    row->create(batch);
    rows_.emplace(batch, std::move(row));
    set_status("Processing... This may take a while. Do not close.", "blue");
    arrange_rows();
}

void BatchesView::draw(BatchId batch, BatchRow::StateSource newest) {
    const auto row = rows_.find(batch);
    if (row == rows_.end()) return;
    row->second->draw([this, batch, newest = std::move(newest)] { return note_progress(batch, newest()); });
}

// Each time a row takes its newest state, the taskbar and what keeps the
// computer awake hear of it too.
BatchRowState BatchesView::note_progress(BatchId batch, BatchRowState state) {
    if (const auto drop = drops_.find(batch); drop != drops_.end()) {
        drop->second.place = state.place;
        drop->second.file_done = !state.waiting.empty() ? 0.0 : state.progress.percent.value_or(0.0) / 100.0;
        // Only once the converter has said how far it is: a file that
        // fails at once never converted.
        if (state.waiting.empty() && !state.progress.done.empty()) {
            drop->second.converting = "Converting " + state.filename + " (" + std::to_string(state.place) +
                                      " of " + std::to_string(state.count) + ")";
        }
        show_taskbar_progress();
        keep_awake();
    }
    return state;
}

// For the file of the oldest drop that converts, so that the reason stays
// put while several convert at once.
void BatchesView::keep_awake() {
    for (const auto& [batch, drop] : drops_) {
        if (drop.converting.empty()) continue;
        if (unheld_) show_unheld_note();
        return awake_.hold(drop.converting);
    }
}

// Over the files of every running batch: those that ended count whole, the
// one converting by its share.
void BatchesView::show_taskbar_progress() {
    double done = 0;
    std::size_t files = 0, left = 0;
    for (const auto& [batch, drop] : drops_) {
        files += drop.done.files;
        left += drop.done.files - drop.ended;
        done += static_cast<double>(drop.ended) + (drop.place > drop.ended ? drop.file_done : 0.0);
    }
    if (files > 0) taskbar_.show(done / static_cast<double>(files), left);
}

void BatchesView::batch_ended(BatchId batch) {
    rows_.erase(batch);
    drops_.erase(batch);
    // The finished text only once no batch runs any more.
    if (rows_.empty()) {
        set_status("Done! Ready for more.", "green");
        awake_.release();
        root_.call({"destroy", unheld_note});
        taskbar_.hide();
    }
    arrange_rows();
    keep_awake();
    if (const auto summary = summaries_.find(batch); summary != summaries_.end()) {
        const Summary summed = summary->second;
        summaries_.erase(summary);
        show_summary(summed);
    }
}

void BatchesView::tally(BatchId batch, const FileOutcome& outcome) {
    const auto drop = drops_.find(batch);
    if (drop == drops_.end()) return;
    DropDone& done = drop->second.done;
    if (done.files == 1) done.only_name = outcome.name;
    ++drop->second.ended;
    if (outcome.kind != FileOutcome::Kind::cancelled) show_taskbar_progress();
    switch (outcome.kind) {
        case FileOutcome::Kind::finished:
            ++done.converted;
            done.pieces.insert(done.pieces.end(), outcome.pieces.begin(), outcome.pieces.end());
            break;
        case FileOutcome::Kind::failed:
            if (done.failed++ == 0) done.first_failure = outcome.reason;
            taskbar_.file_failed();
            break;
        case FileOutcome::Kind::cancelled:
            drop->second.cancelled = true;  // by whoever was there to see it
            break;
    }
    // Told before its notice opens a box, which may take the focus.
    if (drop->second.ended == done.files && !drop->second.cancelled) done_notice_.drop_done(done);
}

void BatchesView::show_interrupted(const InterruptedSummary& summary) {
    interrupted_.reset();
    interrupted_ = std::make_unique<InterruptedRow>(root_, scale_, summary, drop_area_);
    keep_contents_whole();
}

void BatchesView::hide_interrupted() {
    interrupted_.reset();
    keep_contents_whole();
}

void BatchesView::file_ended(BatchId batch, const FileOutcome& outcome) {
    using Kind = FileOutcome::Kind;
    tally(batch, outcome);
    const auto summary = summaries_.find(batch);
    if (summary == summaries_.end() && notices_.waiting_from(batch) < notices_waiting_per_batch) {
        switch (outcome.kind) {
            case Kind::finished:
                return notices_.show("info", "Success", "Finished: " + outcome.name, batch);
            case Kind::failed:
                return notices_.show("error", "Error", "Failed: " + outcome.reason, batch);
            case Kind::cancelled:
                return notices_.show("info", "Cancelled", "Cancelled: " + outcome.name, batch);
        }
    }
    Summary& summed = summary == summaries_.end() ? summaries_[batch] : summary->second;
    if (outcome.kind == Kind::finished) ++summed.finished;
    if (outcome.kind == Kind::cancelled) ++summed.cancelled;
    if (outcome.kind == Kind::failed && summed.failed++ == 0) summed.first_failure = outcome.reason;
}

// "19996 more files of this drop: 0 finished, 19996 failed (the first:
// x.mkv: No such file or directory)".
void BatchesView::show_summary(const Summary& summary) {
    const std::size_t files = summary.finished + summary.failed + summary.cancelled;
    std::string message = std::to_string(files) + (files == 1 ? " more file" : " more files") +
                          " of this drop: " + std::to_string(summary.finished) + " finished, " +
                          std::to_string(summary.failed) + " failed";
    if (summary.failed > 0) message += " (the first: " + summary.first_failure + ")";
    if (summary.cancelled > 0) message += ", " + std::to_string(summary.cancelled) + " cancelled";
    notices_.show(summary.failed > 0 ? "error" : "info", "Summary", message);
}

void BatchesView::notice(const std::string& icon, const std::string& title, const std::string& message) {
    notices_.show(icon, title, message);
}

void BatchesView::set_status(const std::string& text, const std::string& colour) const {
    root_.call({status_line_, "configure", "-text", text, "-fg", colour});
}

// Under the status line while a conversion runs, once nothing would keep
// the computer awake.
void BatchesView::show_unheld_note() {
    if (rows_.empty() || root_.call({"winfo", "exists", unheld_note}) == "1") return;
    root_.call({"label", unheld_note, "-text", KeepAwake::unheld_text, "-fg", "#a04000", "-anchor", "w"});
    root_.call(
        {"pack", unheld_note, "-side", "bottom", "-fill", "x", "-padx", scale_(20), "-before", status_line_});
    make_drop_target(root_, unheld_note);
    keep_contents_whole();
}

// The first few batches' rows stand above the status line, the newest
// nearest to it; above them one line counts the batches not shown.
void BatchesView::arrange_rows() {
    root_.call({"pack", "forget", more_line_});
    if (rows_.size() > rows_shown) {
        const std::size_t more = rows_.size() - rows_shown;
        root_.call({more_line_, "configure", "-text",
                    "and " + std::to_string(more) + (more == 1 ? " more batch" : " more batches")});
        root_.call(
            {"pack", more_line_, "-side", "bottom", "-fill", "x", "-padx", scale_(20), "-after", status_line_});
    }
    std::size_t shown = 0;
    for (const auto& [batch, row] : rows_) {
        if (shown++ < rows_shown) {
            row->pack_above(status_line_);
        } else {
            row->unpack();
        }
    }
    keep_contents_whole();
}

}  // namespace vorlo
