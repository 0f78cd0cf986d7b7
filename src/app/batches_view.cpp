/*
 * Keeps one row per running batch in rows_, keyed by batch id, and lays the rows out around a
 * shared status line. Starting or ending a batch changes rows_ first and then calls arrange_rows,
 * which decides afresh which rows are packed, while draw only passes new state on to a row that
 * still exists. Tcl reaches the rows through a command registered for the view's lifetime.
 */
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

BatchesView::BatchesView(TkRoot& root, std::string status_line, WindowScale scale)
    : root_(root),
      scale_(scale),
      status_line_(std::move(status_line)),
      more_line_(".more_batches"),
      notices_(root) {
    root_.call({"label", more_line_, "-anchor", "w"});
    make_drop_target(root_, more_line_);
    // Tcl keeps the bare `this`, so the view must stay at one address until the destructor deletes
    // the command.
    Tcl_CreateObjCommand(root_.interp(), BatchRow::fit_names_command, fit_names_proc, this, nullptr);
}

BatchesView::~BatchesView() { Tcl_DeleteCommand(root_.interp(), BatchRow::fit_names_command); }

void BatchesView::fit_names() const {
    for (const auto& [batch, row] : rows_) {
        // Caught row by row, so that one failing row does not keep the rest from being fitted and
        // the exception does not unwind through Tcl's C code.
        try {
            row->fit_name_to_width();
        } catch (const std::exception& e) {
            report_background_error(e.what());
        }
    }
}

void BatchesView::batch_started(BatchId batch) {
    auto row = std::make_unique<BatchRow>(root_, ".batch" + std::to_string(batch), scale_);
    row->create(batch);
    rows_.emplace(batch, std::move(row));
    set_status("Processing... This may take a while. Do not close.", "blue");
    arrange_rows();
}

void BatchesView::draw(BatchId batch, BatchRow::StateSource newest) {
    // A state that arrives after its batch has ended finds no row and is dropped.
    if (const auto row = rows_.find(batch); row != rows_.end()) row->second->draw(std::move(newest));
}

void BatchesView::batch_ended(BatchId batch) {
    rows_.erase(batch);
    // The finished text only once no batch runs any more.
    if (rows_.empty()) set_status("Done! Ready for more.", "green");
    arrange_rows();
}

void BatchesView::notice(const std::string& icon, const std::string& title, const std::string& message) {
    notices_.show(icon, title, message);
}

void BatchesView::set_status(const std::string& text, const std::string& colour) const {
    root_.call({status_line_, "configure", "-text", text, "-fg", colour});
}

// The first few batches' rows stand above the status line, the newest
// nearest to it; above them one line counts the batches not shown.
void BatchesView::arrange_rows() {
    // Forgotten first, so that the line stays hidden when every row fits.
    root_.call({"pack", "forget", more_line_});
    if (rows_.size() > rows_shown) {
        const std::size_t more = rows_.size() - rows_shown;
        root_.call({more_line_, "configure", "-text",
                    "and " + std::to_string(more) + (more == 1 ? " more batch" : " more batches")});
        root_.call({"pack", more_line_, "-side", "bottom", "-fill", "x", "-padx", scale_(20), "-after", status_line_});
    }
    std::size_t shown = 0;
    for (const auto& [batch, row] : rows_) {
        if (shown++ < rows_shown) {
            row->pack_above(status_line_);
        } else {
            row->unpack();
        }
    }
}

}  // namespace vorlo
