#include "conversion/conversion_job.h"
#include "support/forked.h"
#include "support/media.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vorlo {
namespace {

namespace fs = std::filesystem;
const std::string ffmpeg = "/usr/bin/ffmpeg";

std::string failure_of(const std::string& file_path) {
    try {
        convert_to_pieces(ffmpeg, parse_source_file(file_path));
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

    convert_to_pieces(ffmpeg, parse_source_file(source));

    const auto first = test::probe(dir / "talk_part000.mp4");
    const auto second = test::probe(dir / "talk_part001.mp4");
    EXPECT_FALSE(fs::exists(dir / "talk_part002.mp4"));
    // The converter cuts at the first key frame at or after 900 s, so the
    // first piece's picture may run on by up to one key-frame interval of
    // the encoded piece. Its sound may run on a little further on some
    // versions: the picture is what shows where the cut fell.
    const auto key_frames = test::key_frame_times(dir / "talk_part000.mp4");
    ASSERT_GE(key_frames.size(), 2u);
    double key_frame_interval = 0;
    for (std::size_t i = 1; i < key_frames.size(); ++i) {
        key_frame_interval = std::max(key_frame_interval, key_frames[i] - key_frames[i - 1]);
    }
    EXPECT_GE(first.video_duration, 900 - 0.5);
    EXPECT_LE(first.video_duration, 900 + key_frame_interval);
    EXPECT_NEAR(first.video_duration + second.video_duration, 16 * 60, 1);
    for (const auto& piece : {first, second}) {
        EXPECT_EQ(piece.height, 720);
        EXPECT_EQ(piece.video_codec, "h264");
        EXPECT_EQ(piece.audio_codec, "aac");
    }
    EXPECT_EQ(test::read_file(source), original) << "the source must stay untouched";
}

TEST(ConversionJob, NamesThePiecesAfterAnySourceName) {
    test::TempDir dir;
    const std::string names[] = {"a b.mkv",       "{braced} x.mkv", "back\\slash.mkv",  "it's \"q\".mkv",
                                 "100% done.mkv", "-dash.mkv",      "Präsentation.mkv", "会议 记录.mkv"};
    test::generate_video(dir / "template.mkv", 2);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::copy_file(dir / "template.mkv", dir / name);
        convert_to_pieces(ffmpeg, parse_source_file(dir / name));
        const std::string stem = fs::path(name).stem().string();
        EXPECT_EQ(test::probe(dir / (stem + "_part000.mp4")).height, 720);
        EXPECT_FALSE(fs::exists(dir / (stem + "_part001.mp4")));
    }
}

// A failure description: one line that names the file and carries the
// cause. The converter's own wording and exit status differ by version.
void expect_failure(const std::string& description, const std::string& name, const std::string& cause) {
    EXPECT_TRUE(description.starts_with(name)) << description;
    EXPECT_NE(description.find(cause), std::string::npos) << description;
    EXPECT_EQ(description.find('\n'), std::string::npos) << description;
}

TEST(ConversionJob, BadInputEndsInAOneLineDescriptionThatNamesTheFile) {
    test::TempDir dir;
    std::ofstream(dir / "notes.txt") << "not a video\n";
    fs::create_directory(dir / "Folder.mov");

    const std::string not_a_video = failure_of(dir / "notes.txt");
    expect_failure(not_a_video, "notes.txt: ", "Invalid data found when processing input");
    EXPECT_TRUE(not_a_video.ends_with(")") &&
                not_a_video.find("(ffmpeg ended with exit status ") != std::string::npos)
        << not_a_video;
    EXPECT_EQ(failure_of(dir / "Folder.mov"), "Folder.mov is a folder, not a video file");
    EXPECT_EQ(failure_of(dir / "missing.mov"), "missing.mov: No such file or directory");
    EXPECT_EQ(test::read_file(dir / "notes.txt"), "not a video\n");
}

// As root the checks run as the user "nobody", whom the modes shut out as
// they shut out an ordinary owner.
TEST(ConversionJob, UnreadableSourcesAndUnwritableFoldersFail) {
    test::TempDir dir;
    fs::create_directory(dir / "locked");
    test::generate_video(dir / "locked/clip.mkv", 1);
    test::generate_video(dir / "secret.mkv", 1);
    test::write_script(dir.path() / "stand-in", "touch '" + (dir / "started") + "'");
    fs::permissions(dir / "secret.mkv", fs::perms::none);
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                        fs::perms::others_exec);

    const std::string secret = dir / "secret.mkv", locked = dir / "locked/clip.mkv";
    expect_failure(test::run_unprivileged([&] { return failure_of(secret); }),
                   "secret.mkv: ", "Permission denied");
    const std::string stand_in = dir / "stand-in";
    EXPECT_EQ(test::run_unprivileged([&] {
                  try {
                      convert_to_pieces(stand_in, parse_source_file(locked));
                  } catch (const std::exception& e) {
                      return std::string(e.what());
                  }
                  return std::string();
              }),
              "clip.mkv: cannot write the pieces into " + (dir / "locked") + ": Permission denied");
    EXPECT_FALSE(fs::exists(dir / "started")) << "the converter was started for a folder it cannot write";
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(dir / "locked/clip_part000.mp4"));
}

// A stand-in converter that writes pieces and then fails as `ending` says.
void run_failing_stand_in(const test::TempDir& dir, const std::string& source, const std::string& ending) {
    test::write_script(dir.path() / "ffmpeg",
                       "for n in 0 1; do printf 'new' > \"$(printf \"${20}\" $n)\"; done\n" + ending);
    EXPECT_THROW(convert_to_pieces(dir / "ffmpeg", parse_source_file(source)), std::runtime_error);
}

TEST(ConversionJob, AFailedConversionRemovesOnlyThePiecesItCreated) {
    for (const std::string ending : {"exit 1", "kill -9 $$"}) {
        SCOPED_TRACE(ending);
        test::TempDir dir;
        std::ofstream(dir / "talk.mov") << "video";
        std::ofstream(dir / "talk_part000.mp4") << "old";
        std::ofstream(dir / "other_part001.mp4") << "other";
        run_failing_stand_in(dir, dir / "talk.mov", ending);
        EXPECT_FALSE(fs::exists(dir / "talk_part001.mp4")) << "a piece of the failed run stayed behind";
        EXPECT_TRUE(fs::exists(dir / "talk_part000.mp4")) << "a piece of an earlier run was removed";
        EXPECT_EQ(test::read_file(dir / "talk.mov"), "video");
        EXPECT_EQ(test::read_file(dir / "other_part001.mp4"), "other");
    }
}

// A folder on a file system of a few kilobytes, in a mount namespace of a
// forked child's own, so that nothing is mounted on the system.
TEST(ConversionJob, OnAFullDiskNoPieceStaysAndTheReasonSaysSo) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tiny file system needs root";
    test::TempDir dir;
    test::generate_video(dir / "talk.mkv", 60);
    fs::create_directory(dir / "full");
    // Room for the source and a little more, never for its first piece.
    const std::string size = "size=" + std::to_string(fs::file_size(dir / "talk.mkv") + 4096);
    const std::string outcome = test::run_in_private_mounts([&] {
        if (mount("tmpfs", (dir / "full").c_str(), "tmpfs", 0, size.c_str()) != 0) return std::string("no tmpfs");
        fs::copy_file(dir / "talk.mkv", dir / "full/talk.mkv");
        const std::string failure = failure_of(dir / "full/talk.mkv");
        std::string left;
        for (const auto& entry : fs::directory_iterator(dir / "full"))
            left += entry.path().filename().string() + " ";
        return failure + "\n" + left;
    });
    // A chroot or a container may forbid either, as they do for an ordinary user.
    if (outcome == test::no_mount_namespace || outcome == "no tmpfs") GTEST_SKIP() << outcome;
    const std::string failure = outcome.substr(0, outcome.find('\n'));
    expect_failure(failure, "talk.mkv: ", "No space left on device");
    EXPECT_EQ(outcome.substr(outcome.find('\n') + 1), "talk.mkv ") << "a broken piece stayed behind";
}

TEST(ConversionJob, ANameTooLongForItsPiecesFailsBeforeTheConverterStarts) {
    test::TempDir dir;
    const std::string name = std::string(248, 'n') + ".mkv";
    std::ofstream(dir / name) << "video";
    test::write_script(dir.path() / "stand-in", "touch '" + (dir / "started") + "'");
    std::string failure;
    try {
        convert_to_pieces(dir / "stand-in", parse_source_file(dir / name));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    EXPECT_NE(failure.find("too long"), std::string::npos) << failure;
    EXPECT_LT(failure.size(), 300u);
    EXPECT_FALSE(fs::exists(dir / "started"));
}

// Runs a stand-in converter that writes `output` to its standard error and
// ends with `exit_code`; returns what reached our own standard error, the
// progress heard and the failure.
struct StandInRun {
    std::string forwarded;
    std::vector<std::pair<double, double>> progress;
    std::string failure;
};

StandInRun run_stand_in(const std::string& output, int exit_code) {
    test::TempDir dir;
    std::ofstream(dir / "output.bin", std::ios::binary) << output;
    test::write_script(dir.path() / "ffmpeg",
                       "cat '" + (dir / "output.bin") + "' >&2; exit " + std::to_string(exit_code));
    std::ofstream(dir / "talk.mov") << "video";

    StandInRun run;
    std::fflush(stderr);
    const int saved = dup(2);
    const int capture = open((dir / "stderr.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(capture, 2);
    try {
        convert_to_pieces(dir / "ffmpeg", parse_source_file(dir / "talk.mov"), [&](const ConversionProgress& p) {
            run.progress.emplace_back(p.duration.value_or(-1), p.position.value_or(-1));
        });
    } catch (const std::exception& e) {
        run.failure = e.what();
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(capture);
    run.forwarded = test::read_file(dir / "stderr.bin");
    return run;
}

TEST(ConversionJob, ForwardsTheConverterOutputUnchangedAndReadsProgressAndReasons) {
    const std::string output =
        "ffmpeg version 5.1\n  Duration: 00:01:00.00, start: 0.000000, bitrate: 129 kb/s\n"
        "frame=    1 fps=0.0 q=0.0 size=N/A time=00:00:15.00 bitrate=N/A speed=47x    \r"
        "frame=   61 fps=0.0 q=23.0 size=N/A time=00:00:30.00 bitrate=N/A speed=24x    \r"
        "[mp4 @ 0x55d0c8] Error writing trailer: No space left on device\n"
        "Conversion failed!\n";
    const StandInRun run = run_stand_in(output, 1);
    EXPECT_EQ(run.forwarded, output);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back(), std::make_pair(60.0, 30.0));
    EXPECT_EQ(run.failure, "talk.mov: No space left on device (ffmpeg ended with exit status 1)");

    const std::string long_reason(400, 'x');
    const StandInRun long_run = run_stand_in("Error: " + long_reason + "\nline two\n", 2);
    EXPECT_LT(long_run.failure.size(), 250u);
    EXPECT_EQ(long_run.failure.find('\n'), std::string::npos);
    EXPECT_TRUE(long_run.failure.ends_with("… (ffmpeg ended with exit status 2)")) << long_run.failure;
}

// A converter that prints without end costs the program no memory: what it
// keeps of a line is bounded, and the reason after it is still read.
TEST(ConversionJob, AnEndlessLineFromTheConverterCostsNoMemory) {
    test::TempDir dir;
    std::ofstream(dir / "talk.mov") << "video";
    test::write_script(dir.path() / "ffmpeg",
                       "head -c 100000000 /dev/zero | tr '\\0' x >&2\n"
                       "printf '\\nError opening input: Permission denied\\n' >&2; exit 1");
    const std::string outcome = test::run_forked([&] {
        freopen("/dev/null", "w", stderr);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        std::string failure;
        try {
            convert_to_pieces(dir / "ffmpeg", parse_source_file(dir / "talk.mov"));
        } catch (const std::exception& e) {
            failure = e.what();
        }
        getrusage(RUSAGE_SELF, &after);
        return std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024) + " MiB\n" + failure;
    });
    const auto grown = std::stol(outcome);
    std::printf("resident memory grew by %ld MiB over 100 MB on one line\n", grown);
    EXPECT_LT(grown, 8) << outcome;
    EXPECT_NE(outcome.find("talk.mov: Permission denied"), std::string::npos) << outcome;
}

}  // namespace
}  // namespace vorlo
