/*
 * Puts a summary of interrupted work into one sentence and shows it in a row of Tk widgets with
 * two buttons. The sentence is composed once, while the row is built, so a changed summary needs a
 * new row. The widgets' path is fixed, so an earlier row must be destroyed before another is built
 * on the same root.
 */
#include "app/interrupted_row.h"

#include "app/background_error.h"
#include "app/drop_target.h"
#include "app/progress_text.h"

#include <cmath>

namespace vorlo {
namespace {

// Rounds down, so 119 seconds read as "1 min" and anything under a minute as "0 min".
std::string minutes_of(std::chrono::microseconds time) {
    return minutes_and_hours(std::lround(std::floor(std::chrono::duration<double>(time).count() / 60)));
}

}  // namespace

std::string describe_interrupted(const InterruptedSummary& summary) {
    std::string text = "Interrupted: " + summary.first_name;
    if (summary.files > 1) {
        const std::size_t more = summary.files - 1;
        text += " and " + std::to_string(more) + (more == 1 ? " more file" : " more files");
    }
    // Without a known total only the time done is told, and nothing at all while that is zero.
    if (summary.total) {
        text += " (" + minutes_of(summary.done) + " of " + minutes_of(*summary.total) + " done)";
    } else if (summary.done.count() > 0) {
        text += " (" + minutes_of(summary.done) + " done)";
    }
    if (summary.changed.size() == 1) text += "; " + summary.changed.front() + " changed since and starts over";
    if (summary.changed.size() > 1)
        text += "; " + std::to_string(summary.changed.size()) + " files changed since and start over";
    return text;
}

// One line: what was interrupted, then Resume and Discard on its right.
InterruptedRow::InterruptedRow(const TkRoot& root, WindowScale scale, const InterruptedSummary& summary,
                               const std::string& above)
    : root_(root) {
    const std::string row = path;
    root_.call({"frame", row});
    root_.call({"label", row + ".text", "-text", describe_interrupted(summary), "-anchor", "w", "-justify", "left",
                "-wraplength", scale(360)});
    root_.call({"button", row + ".resume", "-text", "Resume", "-padx", scale(4), "-pady", "0", "-command",
                resume_command});
    root_.call({"button", row + ".discard", "-text", "Discard", "-padx", scale(4), "-pady", "0", "-command",
                discard_command});
    // Tk gives room in packing order: the buttons come before the text so that a narrow window
    // squeezes the text first, and Discard, packed first, takes the right edge.
    root_.call({"pack", row + ".discard", row + ".resume", "-side", "right", "-padx", scale(2)});
    root_.call({"pack", row + ".text", "-side", "left", "-fill", "x", "-expand", "1"});
    // Tk refuses "-before" a widget that is not packed, so `above` must be packed by now.
    root_.call({"pack", row, "-side", "top", "-fill", "x", "-padx", scale(20), "-pady", scale(4), "-before", above});
    for (const std::string& window : {row, row + ".text", row + ".resume", row + ".discard"})
        make_drop_target(root_, window);
}

// Destroying the frame takes its children along. An exception must not leave a destructor, so a
// Tcl error is reported instead.
InterruptedRow::~InterruptedRow() {
    try {
        root_.call({"destroy", path});
    } catch (const std::exception& e) {
        report_background_error(e.what());
    }
}

}  // namespace vorlo
