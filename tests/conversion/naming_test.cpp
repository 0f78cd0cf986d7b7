#include "conversion/converter_command.h"
#include "conversion/letter_case.h"
#include "conversion/source_path.h"
#include "support/letter_case_pairs.h"

#include <gtest/gtest.h>

namespace vorlo {
namespace {

struct NamingCase {
    std::string file_path;
    std::string directory;
    std::string filename;
    std::string name;
    std::string pattern;
};

TEST(PieceNaming, FolderStemAndPatternFollowTheSource) {
    const NamingCase cases[] = {
        {"/Videos/talk.mov", "/Videos", "talk.mov", "talk", "/Videos/talk_part%03d.mp4"},
        {"/Videos/clip.final.mkv", "/Videos", "clip.final.mkv", "clip.final", "/Videos/clip.final_part%03d.mp4"},
        {"/Videos/.hidden", "/Videos", ".hidden", ".hidden", "/Videos/.hidden_part%03d.mp4"},
        {"/Videos/..x", "/Videos", "..x", "..x", "/Videos/..x_part%03d.mp4"},
        {"/Videos/...x.y", "/Videos", "...x.y", "...x", "/Videos/...x_part%03d.mp4"},
        {"/Videos/noext", "/Videos", "noext", "noext", "/Videos/noext_part%03d.mp4"},
        {"/Videos/trail.", "/Videos", "trail.", "trail", "/Videos/trail_part%03d.mp4"},
        {"/Videos/clip.mp4", "/Videos", "clip.mp4", "clip", "/Videos/clip_part%03d.mp4"},
        {"/a b/{x} y.mov", "/a b", "{x} y.mov", "{x} y", "/a b/{x} y_part%03d.mp4"},
        {"/v/-dash.mov", "/v", "-dash.mov", "-dash", "/v/-dash_part%03d.mp4"},
        {"/v/Präsentation.mov", "/v", "Präsentation.mov", "Präsentation", "/v/Präsentation_part%03d.mp4"},
        // A file in the root folder is written to the root, not the working directory.
        {"/talk.mov", "/", "talk.mov", "talk", "/talk_part%03d.mp4"},
        {"talk.mov", "", "talk.mov", "talk", "talk_part%03d.mp4"},
        // Per-cent signs of folder and stem are not templates.
        {"/v/100% done.mov", "/v", "100% done.mov", "100% done", "/v/100%% done_part%03d.mp4"},
        {"/50%d/%03d.mov", "/50%d", "%03d.mov", "%03d", "/50%%d/%%03d_part%03d.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_path);
        const SourcePath source = split_source_path(c.file_path);
        EXPECT_EQ(source.directory, c.directory);
        EXPECT_EQ(source.filename, c.filename);
        EXPECT_EQ(source.name, c.name);
        EXPECT_EQ(output_pattern(source), c.pattern);
    }
}

// A name is shown in notices and rows: one line of bounded length, its
// start and its extension kept, never cut inside a character.
TEST(PieceNaming, TheShownNameIsOneBoundedLine) {
    const std::string long_stem = std::string(100, 'a') + "会议" + std::string(100, 'b');
    const std::pair<std::string, std::string> cases[] = {
        {"/v/talk.mov", "talk.mov"},
        {"/v/line\nbreak.mov", "line break.mov"},
        {"/v/Vortr\xE4g \xF0\x9F\x8E\xAC.mov", "Vortr\uFFFDg \U0001F3AC.mov"},
        {"/v/" + long_stem + ".mov", std::string(90, 'a') + "…" + std::string(26, 'b') + ".mov"},
        {"/v/" + std::string(88, 'a') + "会议" + std::string(100, 'b') + ".mov",
         std::string(88, 'a') + "…" + std::string(26, 'b') + ".mov"},
    };
    for (const auto& [path, shown] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(parse_source_file(path).shown_name, shown);
    }
}

TEST(ConverterCommand, IsTheFixedVectorAroundSourceAndPattern) {
    const std::vector<std::string> expected = {"/opt/ffmpeg",
                                               "-y",
                                               "-i",
                                               "/v/a b.mov",
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-vf",
                                               "scale=-2:720",
                                               "-c:v",
                                               "libx264",
                                               "-preset",
                                               "fast",
                                               "-crf",
                                               "23",
                                               "-force_key_frames",
                                               "expr:gte(t,n_forced*900)",
                                               "-c:a",
                                               "aac",
                                               "-f",
                                               "segment",
                                               "-segment_time",
                                               "900",
                                               "-segment_time_delta",
                                               "0.001",
                                               "-reset_timestamps",
                                               "1",
                                               "/v/a b_part%03d.mp4"};
    EXPECT_EQ(converter_arguments("/opt/ffmpeg", "/v/a b.mov", "/v/a b_part%03d.mp4"), expected);
}

// What exFAT and NTFS take for one name folds to one form, and what they
// keep apart to two; bytes that are not UTF-8 stay as they are.
TEST(SourcePath, FoldsNamesAsFileSystemsThatIgnoreCaseCompareThem) {
    for (const auto& [first, second, one] : test::letter_case_pairs) {
        EXPECT_EQ(folded_name(first) == folded_name(second), one) << first << " and " << second;
    }
    const std::pair<std::string, std::string> forms[] = {
        {"Talk_PART000.MP4", "talk_part000.mp4"},
        {"D\xe4 \xc3", "d\xe4 \xc3"},
        {"a\xc1\x81 \xe0\x81\x81", "a\xc1\x81 \xe0\x81\x81"},  // overlong forms are no letters
        {"\xed\xa0\x80", "\xed\xa0\x80"},
    };
    for (const auto& [name, folded] : forms) EXPECT_EQ(folded_name(name), folded) << name;
}

// The lookup that keeps a conversion from writing over a queued file finds
// the stem a name would be a piece of: pieces past gaps and beyond 999,
// look-alikes that are not quite pieces, and names that are none.
TEST(SourcePath, KnowsWhichStemANameWouldBeAPieceOf) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"talk_part000.mp4", "talk"},
        {"talk_part007.mp4", "talk"},
        {"talk_part1234.mp4", "talk"},
        {"a_part001_part002.mp4", "a_part001"},
        {"talk_part00.mp4", std::nullopt},
        {"talk_part000.mkv", std::nullopt},
        {"talk_part000.mp4.kept", std::nullopt},
        {"talk_partx000.mp4", std::nullopt},
        {"talk-part000.mp4", std::nullopt},
        {"talk.mp4", std::nullopt},
        {"part000.mp4", std::nullopt},
    };
    for (const auto& [name, stem] : cases) {
        const auto found = stem_of_piece(name);
        EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, stem) << name;
        if (stem) {
            EXPECT_TRUE(is_piece_name(split_source_path(*stem + ".mov"), name)) << name;
        }
    }
}

}  // namespace
}  // namespace vorlo
