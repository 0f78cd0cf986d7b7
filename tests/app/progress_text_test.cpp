/*
 * Pins down the wording that tells the user how a conversion stands: progress and time left,
 * silence of the converter, shortened file names and interrupted work. Each test feeds a table of
 * inputs to one function and compares the text it returns. Elapsed times are passed in as numbers
 * and text widths come from a function argument, so neither a clock nor a window is needed.
 */
#include "app/progress_text.h"
#include "app/interrupted_row.h"
#include "app/name_fit.h"

#include <gtest/gtest.h>

namespace vorlo {
namespace {

TEST(ProgressText, ShowsPerCentAndTimeLeftOrThePositionReached) {
    struct Case {
        std::string what;
        ConversionProgress progress;
        double elapsed;
        std::optional<double> percent;
        std::string done;
        std::string time_left;
    };
    // The progress holds the duration, the position and, for a resumed file, where this run began.
    // Speed counts only what this run did: from 1800 to 1920 in 60 seconds is 2 per second, so the
    // remaining 2880 take 1440 seconds, or 24 minutes. The percentage shown is rounded down, so
    // 3590 of 3600 reads 99% and 100% is kept for the end.
    const Case cases[] = {
        {"nothing yet", {3600.0, std::nullopt}, 0, 0.0, "0%", "estimating time left…"},
        {"too early to tell", {3600.0, 10.0}, 30, 100 / 360.0, "0%", "estimating time left…"},
        {"a quarter in a minute", {3600.0, 900.0}, 60, 25.0, "25%", "about 3 min left"},
        {"nearly there", {3600.0, 3590.0}, 600, 3590 / 36.0, "99%", "less than a minute left"},
        {"slow", {7200.0, 720.0}, 1200, 10.0, "10%", "about 3 h 00 min left"},
        {"resumed at 37.5%, 2.5% more in a minute", {4800.0, 1920.0, 1800.0}, 60, 40.0, "40%", "about 24 min left"},
        {"resumed, too little since to tell", {4800.0, 1830.0, 1800.0}, 30, 1830 / 48.0, "38%",
         "estimating time left…"},
        {"done", {60.0, 60.0}, 20, 100.0, "100%", ""},
        {"past the end", {60.0, 61.0}, 20, 100.0, "100%", ""},
        {"unknown duration", {std::nullopt, 3725.0}, 20, std::nullopt, "1:02:05", ""},
        {"unknown duration, nothing yet", {std::nullopt, std::nullopt}, 0, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgressView view = describe_progress(c.progress, c.elapsed);
        // This has to be an ASSERT, because the value is dereferenced below and an empty optional
        // must end the test first.
        ASSERT_EQ(view.percent.has_value(), c.percent.has_value());
        if (c.percent) {
            EXPECT_NEAR(*view.percent, *c.percent, 1e-9);
        }
        EXPECT_EQ(view.done, c.done);
        EXPECT_EQ(view.time_left, c.time_left);
    }
}

// With one pixel a character (the ellipsis too), the width counts characters.
// A converter that is stopped or stuck says nothing: the row says so.
TEST(ProgressText, SaysHowLongTheConverterHasBeenSilent) {
    // Nothing is said below a full minute, and minutes are rounded down, so 179 seconds read as 2.
    // Beside hours the minutes take two digits.
    const std::pair<double, std::string> cases[] = {
        {0, ""}, {59.9, ""}, {60, "no progress for 1 min"}, {179, "no progress for 2 min"},
        {3600 + 5 * 60, "no progress for 1 h 05 min"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(describe_silence(seconds), text) << seconds;
}

TEST(NameFit, CutsTheMiddleKeepingTheStartAndTheExtension) {
    const auto characters = [](const std::string& text) {
        int count = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so "Ü" and
        // "…" measure 1 each. "Vortrag….mkv" is thus 7 + 1 + 4 = 12 wide.
        for (unsigned char c : text) count += (c & 0xC0) != 0x80;
        return count;
    };
    const struct {
        std::string name;
        int width;
        std::string shown;
    } cases[] = {
        {"talk.mov", 8, "talk.mov"},
        {"Vortrag Übung 3.mkv", 12, "Vortrag….mkv"},
        {"Vortrag Übung 3.mkv", 13, "Vortrag ….mkv"},
        {"Vortrag Übung 3.mkv", 14, "Vortrag Ü….mkv"},
        {"会议记录第三部分.mp4", 8, "会议记….mp4"},
        {"הרצאה ארוכה מאוד.mp4", 10, "הרצאה….mp4"},
        {"no extension at all", 8, "no exte…"},
        {"x.mkv", 2, "….mkv"},  // the least it shows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = fit_name(c.name, c.width, characters);
        EXPECT_EQ(shown, c.shown);
    }
}

// What the row at the top says of what was interrupted: the first file,
// how many more, how much of how long was done, what starts over.
TEST(ProgressText, SaysWhatWasInterruptedAndHowMuchOfItIsDone) {
    using namespace std::chrono_literals;
    // The number of files includes the one named, so 3 reads as "and 2 more files". Times are cut
    // to whole minutes: 1799 seconds give 29. Without a known total only the time done is shown,
    // and nothing at all if that is zero.
    const struct {
        InterruptedSummary summary;
        std::string text;
    } cases[] = {
        {{"talk.mkv", 3, 70min, 160min, {}}, "Interrupted: talk.mkv and 2 more files (1 h 10 min of 2 h 40 min done)"},
        {{"talk.mkv", 2, 1799s, 40min, {}}, "Interrupted: talk.mkv and 1 more file (29 min of 40 min done)"},
        {{"talk.mkv", 1, 0min, 40min, {}}, "Interrupted: talk.mkv (0 min of 40 min done)"},
        {{"talk.mkv", 30, 45min, std::nullopt, {}}, "Interrupted: talk.mkv and 29 more files (45 min done)"},
        {{"a.mkv", 40, 0min, std::nullopt, {}}, "Interrupted: a.mkv and 39 more files"},
        {{"talk.mkv", 2, 0min, 100min, {"talk.mkv"}},
         "Interrupted: talk.mkv and 1 more file (0 min of 1 h 40 min done); talk.mkv changed since and starts over"},
        {{"a.mkv", 3, 0min, 100min, {"a.mkv", "b.mkv"}},
         "Interrupted: a.mkv and 2 more files (0 min of 1 h 40 min done); 2 files changed since and start over"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_interrupted(c.summary), c.text);
}

}  // namespace
}  // namespace vorlo
