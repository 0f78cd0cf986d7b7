#include "app/batch_row.h"

#include "app/background_error.h"
#include "app/drop_target.h"
#include "app/name_fit.h"

#include <algorithm>
#include <string>

namespace vorlo {

namespace {

// The longest texts of the time-left column and of the place in the batch,
// so that the columns are as wide in every row and the bars line up.
constexpr const char* widest_time_texts[] = {"less than a minute left", "about 99 h 59 min left",
                                             "estimating time left\u2026", "no progress for 99 h 59 min"};
constexpr const char* widest_place_texts[] = {"99999 of 99999"};

}  // namespace

// Two lines, as download lists show them: the file's name, with its place
// in the batch at the end; the bar, per-cent, time left and Cancel below.
// The name is shortened to its line (fit_name_to_width); the other columns
// are as wide in every row.
void BatchRow::create(BatchId batch) {
    root_.call({"frame", path_});
    // The name takes what its line has (fit_name_to_width): it asks for no
    // width, so that a long one never makes the window's least width.
    root_.call({"label", part("name"), "-anchor", "w", "-width", "1"});
    root_.call({"label", part("place"), "-anchor", "e"});
    root_.call({"ttk::progressbar", part("bar"), "-length", scale_(100), "-maximum", "100"});
    root_.call({"label", part("done"), "-width", "5", "-anchor", "e"});
    root_.call({"label", part("left"), "-anchor", "w"});
    root_.call({"button", part("cancel"), "-text", "Cancel", "-padx", scale_(4), "-pady", "0", "-command",
                std::string(cancel_command) + " " + std::to_string(batch)});
    const std::string pad = scale_(2);
    root_.call({"grid", part("name"), "-row", "0", "-column", "0", "-columnspan", "3", "-padx", pad, "-sticky", "ew"});
    root_.call({"grid", part("place"), "-row", "0", "-column", "3", "-padx", pad, "-sticky", "e"});
    root_.call({"grid", part("bar"), part("done"), part("left"), "-row", "1", "-padx", pad, "-sticky", "ew"});
    root_.call({"grid", part("cancel"), "-row", "1", "-column", "3", "-padx", pad, "-sticky", "e"});
    root_.call({"grid", "columnconfigure", path_, "0", "-weight", "1"});
    root_.call({"grid", "columnconfigure", path_, "2", "-minsize",
                std::to_string(widest_text(part("left"), widest_time_texts))});
    root_.call({"grid", "columnconfigure", path_, "3", "-minsize",
                std::to_string(std::max(widest_text(part("place"), widest_place_texts),
                                        std::stoi(root_.call({"winfo", "reqwidth", part("cancel")})) +
                                            2 * std::stoi(pad)))});
    for (const std::string& window :
         {path_, part("name"), part("place"), part("bar"), part("done"), part("left"), part("cancel")}) {
        make_drop_target(root_, window);
    }
    root_.call({"bind", part("name"), "<Configure>", fit_names_command});
}

// What `label` needs to show the widest of `texts`, with its padding and
// its grid cell's.
template <std::size_t count>
int BatchRow::widest_text(const std::string& label, const char* const (&texts)[count]) const {
    const std::string font = root_.call({label, "cget", "-font"});
    int widest = 0;
    for (const char* text : texts) widest = std::max(widest, std::stoi(root_.call({"font", "measure", font, text})));
    const int chrome = 2 * (std::stoi(root_.call({label, "cget", "-padx"})) +
                            std::stoi(root_.call({label, "cget", "-borderwidth"}))) +
                       2 * std::stoi(scale_(2));
    return widest + chrome;
}

void BatchRow::fit_name_to_width() const {
    const std::string name = part("name");
    const std::string font = root_.call({name, "cget", "-font"});
    // The label's own padding and border take from its width.
    const int width = std::stoi(root_.call({"winfo", "width", name})) -
                      2 * (std::stoi(root_.call({name, "cget", "-padx"})) +
                           std::stoi(root_.call({name, "cget", "-borderwidth"})));
    const std::string shown = fit_name(full_name_, width, [&](const std::string& text) {
        return std::stoi(root_.call({"font", "measure", font, text}));
    });
    root_.call({name, "configure", "-text", shown});
}

// Just above the status line; the drop area keeps all the free space.
void BatchRow::pack_above(const std::string& status_line) const {
    root_.call({"pack", path_, "-side", "bottom", "-fill", "x", "-padx", scale_(20), "-pady", scale_(2), "-after",
                status_line});
}

void BatchRow::unpack() const { root_.call({"pack", "forget", path_}); }

void BatchRow::draw(StateSource newest) {
    newest_ = newest;
    const auto now = Clock::now();
    if (now - last_drawn_ >= redraw_interval) {
        show(newest());
        return;
    }
    waiting_ = std::move(newest);
    if (timer_) return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(last_drawn_ + redraw_interval - now);
    timer_ = Tcl_CreateTimerHandler(static_cast<int>(wait.count()), draw_later, this);
}

void BatchRow::draw_later(ClientData data) {
    auto* row = static_cast<BatchRow*>(data);
    row->timer_ = nullptr;
    row->show_from_timer(row->waiting_);
}

void BatchRow::recheck(ClientData data) {
    auto* row = static_cast<BatchRow*>(data);
    row->recheck_timer_ = nullptr;
    row->show_from_timer(row->newest_);
}

// A timer's errors have nobody to go to but standard error.
void BatchRow::show_from_timer(const StateSource& source) {
    try {
        show(source());
    } catch (const std::exception& e) {
        report_background_error(e.what());
    }
}

void BatchRow::show(const BatchRowState& state) {
    last_drawn_ = Clock::now();
    if (!recheck_timer_) {
        const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(recheck_interval);
        recheck_timer_ = Tcl_CreateTimerHandler(static_cast<int>(interval.count()), recheck, this);
    }
    full_name_ = state.filename;
    fit_name_to_width();
    std::string place = std::to_string(state.place) + " of " + std::to_string(state.count);
    if (state.pieces_ready > 0)
        place = std::to_string(state.pieces_ready) + (state.pieces_ready == 1 ? " piece" : " pieces") + " ready, " + place;
    root_.call({part("place"), "configure", "-text", place});
    show_bar(state.progress);
    root_.call({part("done"), "configure", "-text", state.progress.done});
    const std::string silence = describe_silence(std::chrono::duration<double>(last_drawn_ - state.last_heard).count());
    root_.call({part("left"), "configure", "-text",
                !state.waiting.empty() ? state.waiting : silence.empty() ? state.progress.time_left : silence});
}

void BatchRow::show_bar(const ProgressView& progress) const {
    const std::string bar = part("bar");
    if (progress.percent) {
        root_.call({bar, "stop"});
        root_.call({bar, "configure", "-mode", "determinate", "-value", std::to_string(*progress.percent)});
    } else if (root_.call({bar, "cget", "-mode"}) != "indeterminate") {
        root_.call({bar, "configure", "-mode", "indeterminate", "-value", "0"});
        root_.call({bar, "start"});
    }
}

BatchRow::~BatchRow() {
    if (timer_) Tcl_DeleteTimerHandler(timer_);
    if (recheck_timer_) Tcl_DeleteTimerHandler(recheck_timer_);
    try {
        root_.call({"destroy", path_});
    } catch (const std::exception& e) {
        report_background_error(e.what());
    }
}

}  // namespace vorlo
