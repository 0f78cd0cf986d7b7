#pragma once

#include "conversion/conversion_job.h"

#include <optional>
#include <string>

namespace vorlo {

// What a batch's row shows of one file's progress.
struct ProgressView {
    std::optional<double> percent;  // none when the duration is unknown
    std::string done;               // "42%", or the position reached: "0:12:34"
    std::string time_left;          // "about 3 min left"; empty when it cannot be told
};

// Estimates the time left from the speed so far: `elapsed` seconds of
// converting took the converter from where this conversion began to its
// current position. The per-cent counts from the file's start.
ProgressView describe_progress(const ConversionProgress& progress, double elapsed);

// What a row says when nothing has come from the converter for `seconds`
// (stopped, or stuck): "no progress for 2 min"; empty under a minute.
std::string describe_silence(double seconds);

// "3 min", "1 h 05 min".
std::string minutes_and_hours(long minutes);

// "H:MM:SS".
std::string format_clock(double seconds);

}  // namespace vorlo
