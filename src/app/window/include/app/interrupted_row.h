#pragma once

#include "app/tk_root.h"
#include "app/window_scale.h"
#include "batch/batch_observer.h"

#include <string>

namespace vorlo {

// "Interrupted: talk.mkv and 2 more files (1 h 10 min of 2 h 40 min done)",
// and which files start over because they changed since.
std::string describe_interrupted(const InterruptedSummary& summary);

// The row at the top of the window that tells what an earlier start left
// interrupted, with Resume and Discard, until the user chooses. UI thread
// only.
class InterruptedRow {
public:
    // The Tcl commands its buttons call; the application defines them.
    static constexpr const char* resume_command = "vorlo_resume_interrupted";
    static constexpr const char* discard_command = "vorlo_discard_interrupted";

    InterruptedRow(const TkRoot& root, WindowScale scale, const InterruptedSummary& summary,
                   const std::string& above);
    ~InterruptedRow();

    InterruptedRow(const InterruptedRow&) = delete;
    InterruptedRow& operator=(const InterruptedRow&) = delete;

    static constexpr const char* path = ".interrupted";

private:
    const TkRoot& root_;
};

}  // namespace vorlo
