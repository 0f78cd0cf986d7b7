#pragma once

#include "app/progress_text.h"
#include "app/tk_root.h"
#include "app/window_scale.h"
#include "batch/batch_observer.h"

#include <tcl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace vorlo {

// What a batch's row shows.
struct BatchRowState {
    std::string filename;   // the file being converted
    std::size_t place = 0;  // its place in the batch, from 1
    std::size_t count = 0;  // files in the batch
    std::string waiting;    // what it waits for, as the row says it; empty once it converts
    ProgressView progress;
    std::chrono::steady_clock::time_point last_heard;  // the converter's last step forward
    std::size_t pieces_ready = 0;                      // of the file, in place while it converts
};

// A running batch's row between the drop area and the status line: the
// file being converted and its place in the batch, and below them a
// progress bar with the per-cent done, and the time left ("waiting" while no converter is free,
// or how long the converter has been silent). It redraws a few times a
// second at most, and on its own now and then, so that silence shows. UI
// thread only.
class BatchRow {
public:
    using StateSource = std::function<BatchRowState()>;

    BatchRow(const TkRoot& root, std::string path, WindowScale scale)
        : root_(root), scale_(scale), path_(std::move(path)) {}
    ~BatchRow();  // destroys the row and any redraw still due

    BatchRow(const BatchRow&) = delete;
    BatchRow& operator=(const BatchRow&) = delete;

    // The Tcl command that refits every row's name after a change of size;
    // the view defines it.
    static constexpr const char* fit_names_command = "vorlo_fit_row_names";
    // The Tcl command, given the batch, that its Cancel button calls; the
    // application defines it.
    static constexpr const char* cancel_command = "vorlo_cancel_batch";

    // The widgets, each a drop target, with a Cancel button for `batch`.
    void create(BatchId batch);
    void pack_above(const std::string& status_line) const;
    void unpack() const;

    // Draws the state that `newest` gives now or, when the row was drawn a
    // moment ago, once that moment is over: a one-shot timer then asks
    // `newest` again, so the last state is always the one drawn.
    void draw(StateSource newest);

    // Shows the file's name shortened to the width the row gives it.
    void fit_name_to_width() const;

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto redraw_interval = std::chrono::milliseconds(250);

    static constexpr auto recheck_interval = std::chrono::seconds(15);

    static void draw_later(ClientData row);
    static void recheck(ClientData row);
    void show_from_timer(const StateSource& source);
    void show(const BatchRowState& state);
    void show_bar(const ProgressView& progress) const;
    std::string part(const char* name) const { return path_ + "." + name; }
    template <std::size_t count>
    int widest_text(const std::string& label, const char* const (&texts)[count]) const;

    const TkRoot& root_;
    const WindowScale scale_;
    std::string path_;
    std::string full_name_;
    Clock::time_point last_drawn_;
    StateSource waiting_;
    StateSource newest_;  // what the recheck draws again
    Tcl_TimerToken timer_ = nullptr;
    Tcl_TimerToken recheck_timer_ = nullptr;
};

}  // namespace vorlo
