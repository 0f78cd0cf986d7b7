/*
 * Checks how converter text, fed in pieces, becomes a duration, a position and a reason for
 * failure. Each test builds a fresh ConverterOutput, passes text to feed() and, where the end of
 * the output matters, calls finish() before asking for results. Input is either written inline, to
 * control where reads break, or loaded from recorded fixtures chosen by version and case. The free
 * functions cause_of() and parse_clock_time() are also tested directly, since the first reduces an
 * error line to its cause and the second settles which clock texts count as times.
 */
#include "conversion/converter_output.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vorlo {
namespace {

TEST(ConverterOutput, ReadsDurationPositionAndTheLastReason) {
    struct Case {
        std::string what;
        // One element per read. Breaks may fall inside a word or a number, so a case can show that
        // the split makes no difference.
        std::vector<std::string> chunks;
        // Empty means the duration is unknown, which is distinct from a duration of zero.
        std::optional<double> duration;
        std::optional<double> position;
        // An empty string means that no line qualified as a reason.
        std::string error_line;
    };
    const std::string head = "Input #0, matroska,webm, from 'a.mkv':\n";
    // Expected seconds come from hours * 3600 + minutes * 60 + seconds: 01:02:03.50 gives 3600 +
    // 120 + 3.5 = 3723.5, and 00:10:12.54 gives 600 + 12.54 = 612.54. Progress lines end in a
    // carriage return and the others in a newline, so both must count as line ends.
    const Case cases[] = {
        {"duration and carriage-return progress",
         {head + "  Duration: 01:02:03.50, start: 0.000000, bitrate: 129 kb/s\n",
          "frame=    1 fps=0.0 q=0.0 size=N/A time=00:00:00.64 bitrate=N/A speed=47.6x    \r",
          "frame=   61 fps=0.0 q=23.0 size=N/A time=00:10:12.54 bitrate=N/A speed=24.4x    \r"},
         3723.5,
         612.54,
         ""},
        {"lines split across reads",
         {"  Dura", "tion: 00:00:", "09.00, start: 0", "\nsize=  12kB ti", "me=00:00:04.50 bitrate=1.0kbits/s\r"},
         9.0,
         4.5,
         ""},
        {"N/A duration and time",
         {"  Duration: N/A, start: 0.000000\n", "frame=1 size=N/A time=N/A bitrate=N/A\r"},
         std::nullopt,
         std::nullopt,
         ""},
        {"missing duration", {"frame=2 size=N/A time=00:00:01.00 bitrate=N/A\r"}, std::nullopt, 1.0, ""},
        {"only the first input's duration",
         {"  Duration: 00:01:00.00, start: 0\n", "  Duration: 00:09:00.00, start: 0\n"},
         60.0,
         std::nullopt,
         ""},
        {"stream metadata is not a duration or a reason",
         {"      DURATION        : 00:04:00.000000000\n", "    Stream #0:0: Video: mpeg4 (not a reason)\n"},
         std::nullopt,
         std::nullopt,
         ""},
        {"an error line at the end, with no line end",
         {"frame=2 size=N/A time=00:00:01.00 bitrate=N/A\r",
          "/v/notes.txt: Invalid data found when processing input"},
         std::nullopt,
         1.0,
         "/v/notes.txt: Invalid data found when processing input"},
        {"the reason, not the closing words or an empty introduction",
         {"[segment @ 0x563c5a1ddb40] Failed to open segment '/v/x_part000.mp4'\n",
          "Could not write header for output file #0 (incorrect codec parameters ?): Permission denied\n",
          "Error initializing output stream 0:0 -- \n", "[aac @ 0x563c5a1fef00] Qavg: 103.075\n",
          "Conversion failed!\n"},
         std::nullopt,
         std::nullopt,
         "Could not write header for output file #0 (incorrect codec parameters ?): Permission denied"},
        {"component prefix removed",
         {"[mov,mp4 @ 0x1] moov atom not found\n"},
         std::nullopt,
         std::nullopt,
         "moov atom not found"},
        {"not the guard's own line in the same stream",
         {"[mov,mp4 @ 0x1] moov atom not found\n",
          "vorlo-video-cutter: a whole piece could not be noted: x_part000.mp4 is not a whole piece\n"},
         std::nullopt,
         std::nullopt,
         "moov atom not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConverterOutput output;
        // All chunks go to the same object, because an unfinished line has to wait for its
        // remainder: "  Dura", "tion: 00:00:" and "09.00, start: 0" form one duration line that
        // ends only with the newline opening the fourth chunk.
        for (const auto& chunk : c.chunks) output.feed(chunk);
        // Ends the input, so that a last line without a line end is still considered, as in the
        // notes.txt case.
        output.finish();
        EXPECT_EQ(output.duration(), c.duration);
        // The latest time wins: after 0.64 and then 612.54 the position is 612.54.
        EXPECT_EQ(output.position(), c.position);
        // A later reason replaces an earlier one, but lines that give none leave it alone. "Could
        // not write header" therefore displaces the segment line and survives the empty
        // introduction, the Qavg line and "Conversion failed!".
        EXPECT_EQ(output.error_line(), c.error_line);
    }
}

// What real converters of the supported versions wrote to standard error
// when a conversion failed (fixtures/ffmpeg-VERSION/CASE.txt): the cause
// found must be the system's reason, never an internal or statistics line.
TEST(ConverterOutput, FindsTheCauseInRealFailuresOfEachSupportedVersion) {
    const std::pair<std::string, std::string> cases[] = {
        {"not-a-video", "Invalid data found when processing input"},
        {"empty-file", "Invalid data found when processing input"},
        {"unreadable-source", "Permission denied"},
        {"unwritable-folder", "Permission denied"},
        {"disk-full", "No space left on device"},
    };
    // Parses a whole fixture as a single chunk into a new object, so nothing carries over from one
    // case to the next.
    const auto read = [](const std::string& version, const std::string& name) {
        ConverterOutput output;
        output.feed(test::read_file(std::string(CONVERTER_FIXTURES) + "/ffmpeg-" + version + "/" + name + ".txt"));
        output.finish();
        return output;
    };
    for (const std::string version : {"5.1", "7.1"}) {
        for (const auto& [name, cause] : cases) {
            SCOPED_TRACE("ffmpeg " + version + ": " + name);
            const ConverterOutput output = read(version, name);
            // Only the cause is compared; the full line is printed on a mismatch to show what it
            // was taken from.
            EXPECT_EQ(cause_of(output.error_line()), cause) << output.error_line();
        }
        EXPECT_TRUE(read(version, "disk-full").output_failed());
        // Unreadable input is a failure too, but not one of writing, so the two kinds must stay
        // distinguishable.
        EXPECT_FALSE(read(version, "not-a-video").output_failed());
    }
    // A piece that could not be opened is named, with the reason given
    // right after it, not the confusion that follows.
    for (const std::string version : {"5.1", "7.1"}) {
        for (const auto& [name, piece, cause] :
             {std::tuple{"folder-gone", "two_part002.mp4", "No such file or directory"},
              std::tuple{"unwritable-folder", "clip_part000.mp4", "Permission denied"}}) {
            SCOPED_TRACE("ffmpeg " + version + ": " + name);
            const ConverterOutput output = read(version, name);
            // The piece is expected as a bare file name, without its folder.
            EXPECT_EQ(output.unwritable_piece(), piece);
            EXPECT_EQ(cause_of(output.piece_error_line()), cause) << output.piece_error_line();
        }
        EXPECT_EQ(read(version, "not-a-video").unwritable_piece(), "");
    }
    // 5.1 ends with exit status 0 when the disk fills as the piece closes.
    const ConverterOutput at_trailer = read("5.1", "disk-full-at-trailer");
    // With exit status 0 the process result looks like success, so the failure has to be
    // recognised from the text.
    EXPECT_TRUE(at_trailer.output_failed());
    EXPECT_EQ(cause_of(at_trailer.error_line()), "No space left on device");
}

// The closing statistics are the converter's word that it ended by itself
// (with exit status 0, that it finished): found in what 5.1 writes after a
// conversion that finished and in each version's statistics after a failed
// one, and missing when the output stops before them.
TEST(ConverterOutput, KnowsTheConverterWroteItsClosingStatistics) {
    // Returns the raw text rather than a parsed result, so that the tests below can cut it before
    // feeding it.
    const auto fixture = [](const std::string& version, const std::string& name) {
        return test::read_file(std::string(CONVERTER_FIXTURES) + "/ffmpeg-" + version + "/" + name + ".txt");
    };
    const auto wrote_statistics = [](const std::string& text) {
        ConverterOutput output;
        output.feed(text);
        output.finish();
        return output.wrote_its_statistics();
    };
    const std::string finished = fixture("5.1", "finished");
    EXPECT_TRUE(wrote_statistics(finished));
    // If the fixture lacked "video:", find() would return npos and substr() would keep the whole
    // text, so this check would fail rather than pass on uncut input.
    EXPECT_FALSE(wrote_statistics(finished.substr(0, finished.find("video:"))));
    for (const std::string version : {"5.1", "7.1"}) {
        SCOPED_TRACE("ffmpeg " + version);
        const std::string failed = fixture(version, "disk-full");
        EXPECT_TRUE(wrote_statistics(failed));
        const auto statistics = failed.find("muxing overhead");
        // Searching backwards from the match finds the newline before the statistics line, so the
        // cut removes that line from its start and keeps everything earlier.
        EXPECT_FALSE(wrote_statistics(failed.substr(0, failed.rfind('\n', statistics))));
    }
    // A file name may contain all the words of the statistics line, so their presence alone must
    // not count.
    EXPECT_FALSE(wrote_statistics("Input #0, matroska,webm, from 'video: audio: muxing overhead.mkv':\n"));
}

TEST(ConverterOutput, TheCauseIsWhatFollowsTheLastFrame) {
    // A line with nothing in front of its cause comes back whole, and an empty line stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"/v/notes.txt: Invalid data found when processing input", "Invalid data found when processing input"},
        {"Could not write header (incorrect codec parameters ?): Permission denied", "Permission denied"},
        {"moov atom not found", "moov atom not found"},
        {"", ""},
    };
    for (const auto& [line, cause] : cases) EXPECT_EQ(cause_of(line), cause) << line;
}

TEST(ConverterOutput, ToldOnlyWhenDurationOrPositionMoves) {
    ConverterOutput output;
    EXPECT_FALSE(output.feed("ffmpeg version 5.1\n"));
    EXPECT_TRUE(output.feed("  Duration: 00:01:00.00, start: 0\n"));
    // The time is already complete here, but the line is not, so nothing is reported until the
    // carriage return arrives in the next chunk.
    EXPECT_FALSE(output.feed("frame=1 size=N/A time=00:00:01.00 bitra"));
    EXPECT_TRUE(output.feed("te=N/A\r"));
    // The frame number moved on but the time is still one second, so there is no change to tell.
    EXPECT_FALSE(output.feed("frame=2 size=N/A time=00:00:01.00 bitrate=N/A\r"));
}

TEST(ConverterOutput, ParsesClockTimes) {
    // Hours may exceed two digits: 123 * 3600 = 442800. A sign, a missing field or letters give no
    // value, whereas 00:00:00.00 gives a real zero. The 401-digit hour count is beyond even the
    // range of a double.
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"00:00:00.00", 0.0},  {"01:02:03.25", 3723.25},       {"123:00:00.00", 442800.0},
        {"N/A", std::nullopt}, {"-00:00:00.04", std::nullopt}, {"00:00", std::nullopt},
        {"", std::nullopt},    {"aa:bb:cc", std::nullopt},
        // Hours no recording has: as microseconds they would not fit a count.
        {"9999999999999:00:00.00", std::nullopt}, {"1" + std::string(400, '0') + ":00:00.00", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_clock_time(text), seconds);
    }
}

}  // namespace
}  // namespace vorlo
