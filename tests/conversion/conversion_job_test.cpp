#include "conversion/active_sources.h"
#include "conversion/conversion_job.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vorlo {
namespace {

namespace fs = std::filesystem;
const std::string ffmpeg = "/usr/bin/ffmpeg";

std::string failure_of(const std::string& file_path) {
    try {
        convert_to_pieces(ffmpeg, file_path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(ConversionJob, CutsASixteenMinuteSourceIntoTwo720LinePieces) {
    test::TempDir dir;
    const std::string source = dir / "talk.mkv";
    test::generate_video(source, 16 * 60);
    const std::string original = test::read_file(source);

    convert_to_pieces(ffmpeg, source);

    const auto first = test::probe(dir / "talk_part000.mp4");
    const auto second = test::probe(dir / "talk_part001.mp4");
    EXPECT_FALSE(fs::exists(dir / "talk_part002.mp4"));
    EXPECT_NEAR(first.duration, 900, 2);
    EXPECT_NEAR(second.duration, 60, 2);
    for (const auto& piece : {first, second}) {
        EXPECT_EQ(piece.height, 720);
        EXPECT_EQ(piece.video_codec, "h264");
        EXPECT_EQ(piece.audio_codec, "aac");
    }
    EXPECT_EQ(test::read_file(source), original) << "the source must stay untouched";
}

TEST(ConversionJob, NamesThePiecesAfterAnySourceName) {
    test::TempDir dir;
    const std::string names[] = {"a b.mkv", "{braced} x.mkv", "back\\slash.mkv", "it's \"q\".mkv",
                                 "100% done.mkv", "-dash.mkv", "Präsentation.mkv", "会议 记录.mkv"};
    test::generate_video(dir / "template.mkv", 2);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::copy_file(dir / "template.mkv", dir / name);
        convert_to_pieces(ffmpeg, dir / name);
        const std::string stem = fs::path(name).stem().string();
        EXPECT_EQ(test::probe(dir / (stem + "_part000.mp4")).height, 720);
        EXPECT_FALSE(fs::exists(dir / (stem + "_part001.mp4")));
    }
}

TEST(ConversionJob, BadInputEndsInAOneLineDescriptionThatNamesTheFile) {
    test::TempDir dir;
    std::ofstream(dir / "notes.txt") << "not a video\n";
    fs::create_directory(dir / "Folder.mov");
    struct Case {
        std::string path;
        std::string description;
    };
    const Case cases[] = {
        {dir / "notes.txt", "notes.txt could not be converted (ffmpeg ended with exit status 1)"},
        {dir / "Folder.mov", "Folder.mov is a folder, not a video file"},
        {dir / "missing.mov", "missing.mov: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(failure_of(c.path), c.description);
    }
    EXPECT_EQ(test::read_file(dir / "notes.txt"), "not a video\n");
}

TEST(ConversionJob, UnreadableSourcesAndUnwritableFoldersFail) {
    test::TempDir dir;
    fs::create_directory(dir / "locked");
    test::generate_video(dir / "locked/clip.mkv", 1);
    test::generate_video(dir / "secret.mkv", 1);
    fs::permissions(dir / "secret.mkv", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir / "locked", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);

    const std::string secret = dir / "secret.mkv", locked = dir / "locked/clip.mkv";
    EXPECT_EQ(test::run_unprivileged([&] { return failure_of(secret); }),
              "secret.mkv could not be converted (ffmpeg ended with exit status 1)");
    EXPECT_EQ(test::run_unprivileged([&] { return failure_of(locked); }),
              "clip.mkv could not be converted (ffmpeg ended with exit status 1)");
    EXPECT_FALSE(fs::exists(dir / "locked/clip_part000.mp4"));
}

TEST(ConversionJob, OneSourceIsClaimedOnceHoweverItsPathIsSpelled) {
    test::TempDir dir;
    std::ofstream(dir / "talk.mov") << "x";
    fs::create_symlink(dir / "talk.mov", dir / "link.mov");
    {
        const SourceClaim claim(dir / "talk.mov");
        for (const std::string& spelling : {dir / "talk.mov", dir / "./talk.mov", dir / "link.mov"}) {
            SCOPED_TRACE(spelling);
            try {
                const SourceClaim second(spelling);
                ADD_FAILURE() << "claimed twice";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), fs::path(spelling).filename().string() + " is already being converted");
            }
        }
        EXPECT_EQ(failure_of(dir / "link.mov"), "link.mov is already being converted");
    }
    EXPECT_NO_THROW(SourceClaim again(dir / "talk.mov"));
}

}  // namespace
}  // namespace vorlo
