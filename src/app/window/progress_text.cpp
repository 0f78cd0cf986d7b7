/*
 * Words a conversion's progress, silence and remaining time for display. Progress and silence are
 * rounded down and time left is rounded up, so a row claims neither more work done nor an earlier
 * end than the numbers give.
 */
#include "app/progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorlo {
namespace {

// Before this much is done or this long has passed, the speed says little.
constexpr double first_fraction_to_estimate = 0.01;
constexpr double first_seconds_to_estimate = 2;

// Rounded up: 61 seconds left read as "about 2 min left".
std::string describe_time_left(double seconds) {
    if (seconds < 60) return "less than a minute left";
    return "about " + minutes_and_hours(std::lround(std::ceil(seconds / 60))) + " left";
}

}  // namespace

std::string minutes_and_hours(long minutes) {
    if (minutes < 60) return std::to_string(minutes) + " min";
    char text[32];
    std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
    return text;
}

std::string describe_silence(double seconds) {
    if (seconds < 60) return "";
    return "no progress for " + minutes_and_hours(std::lround(std::floor(seconds / 60)));
}

// A negative time shows as "0:00:00", and 3725.9 seconds as "1:02:05".
std::string format_clock(double seconds) {
    const long total = std::lround(std::max(0.0, std::floor(seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

ProgressView describe_progress(const ConversionProgress& progress, double elapsed) {
    const double position = progress.position.value_or(0);
    // Without a positive duration there is nothing to divide by, so the position stands in for the
    // per-cent.
    if (!progress.duration || *progress.duration <= 0) {
        return {std::nullopt, progress.position ? format_clock(position) : "", ""};
    }
    const double fraction = std::clamp(position / *progress.duration, 0.0, 1.0);
    // Rounded down, so "100%" appears only once the position reaches the duration.
    ProgressView view{fraction * 100, std::to_string(std::lround(std::floor(fraction * 100))) + "%", ""};
    if (fraction >= 1) return view;
    // A resumed run's elapsed time covers only what it converted itself.
    const double done_here = fraction - std::clamp(progress.started_at / *progress.duration, 0.0, fraction);
    // Begun at 2000 of 4000 seconds and now at 3000, a run did 0.25 itself; if that took 120
    // seconds, the remaining 0.25 takes 120 more. The first threshold also keeps a zero
    // `done_here` out of the division.
    view.time_left = done_here < first_fraction_to_estimate || elapsed < first_seconds_to_estimate
                         ? "estimating time left…"
                         : describe_time_left(elapsed * (1 - fraction) / done_here);
    return view;
}

}  // namespace vorlo
