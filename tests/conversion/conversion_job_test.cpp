#include "conversion/conversion_job.h"
#include "system/locked_file.h"
#include "support/forked.h"
#include "support/media.h"
#include "support/processes.h"
#include "support/stand_in_converter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace vorlo {
namespace {

namespace fs = std::filesystem;
const std::string ffmpeg = "/usr/bin/ffmpeg";

Converter converter_at(const std::string& ffmpeg_path, const std::string& guard_path = VORLO_GUARD) {
    return {ffmpeg_path, guard_path};
}

// The guard, copied where another user may run it: the build tree may be in
// a home folder that only its owner enters.
std::string guard_for_anyone(const test::TempDir& dir) {
    fs::copy_file(VORLO_GUARD, dir / "guard");
    fs::permissions(dir / "guard", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    return dir / "guard";
}

// A conversion with a records folder of its own.
// How many pieces it says it wrote.
std::size_t convert(const std::string& ffmpeg_path, const std::string& file_path,
                    const ProgressReader& on_progress = nullptr, const std::string& guard_path = VORLO_GUARD) {
    const test::TempDir records;
    RunRecord record = RunRecords(records.path()).look().record(file_path);
    return convert_to_pieces(converter_at(ffmpeg_path, guard_path), parse_source_file(file_path), record, on_progress);
}

std::string failure_of_with(const std::string& ffmpeg_path, const std::string& file_path,
                            const std::string& guard_path = VORLO_GUARD) {
    try {
        convert(ffmpeg_path, file_path, nullptr, guard_path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::string failure_of(const std::string& file_path) { return failure_of_with(ffmpeg, file_path); }

void say_on_standard_error(const std::string& line) { std::fprintf(stderr, "told: %s\n", line.c_str()); }

TEST(ConversionJob, CutsASixteenMinuteSourceIntoTwo720LinePieces) {
    test::TempDir dir;
    const std::string source = dir / "talk.mkv";
    test::generate_video(source, 16 * 60);
    const std::string original = test::read_file(source);

    EXPECT_EQ(convert(ffmpeg, source), 2u);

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
        convert(ffmpeg, dir / name);
        const std::string stem = fs::path(name).stem().string();
        EXPECT_EQ(test::probe(dir / (stem + "_part000.mp4")).height, 720);
        EXPECT_FALSE(fs::exists(dir / (stem + "_part001.mp4")));
    }
}

// Screen recordings (4:4:4) and phones' HDR videos (10-bit) give pieces
// that every phone, browser and messenger plays: 8-bit 4:2:0, whose H.264
// profile is one of those they all decode.
TEST(ConversionJob, PiecesAre8Bit420WhateverTheSource) {
    test::TempDir dir;
    for (const std::string format : {"yuv420p", "yuv444p", "yuv420p10le"}) {
        SCOPED_TRACE(format);
        test::generate_video_in_format(dir / (format + ".mkv"), format);
        convert(ffmpeg, dir / (format + ".mkv"));
        const auto piece = test::probe(dir / (format + "_part000.mp4"));
        EXPECT_EQ(piece.pixel_format, "yuv420p");
        EXPECT_TRUE(piece.video_profile == "High" || piece.video_profile == "Main" ||
                    piece.video_profile == "Constrained Baseline")
            << piece.video_profile;
        EXPECT_EQ(piece.height, 720);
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
    const std::string guard = guard_for_anyone(dir);
    expect_failure(test::run_unprivileged([&] { return failure_of_with(ffmpeg, secret, guard); }),
                   "secret.mkv: ", "Permission denied");
    const std::string stand_in = dir / "stand-in";
    EXPECT_EQ(test::run_unprivileged([&] { return failure_of_with(stand_in, locked, guard); }),
              "clip.mkv: cannot write the pieces into " + (dir / "locked") + ": Permission denied");
    EXPECT_FALSE(fs::exists(dir / "started")) << "the converter was started for a folder it cannot write";
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(dir / "locked/clip_part000.mp4"));
}

// Writes the pieces numbered `numbers` with `content` into the pattern that
// is a stand-in converter's last argument.
std::string write_pieces(const std::string& numbers, const std::string& content) {
    return "eval \"pattern=\\${$#}\"\nfor n in " + numbers + "; do printf '" + content +
           "' > \"$(printf \"$pattern\" $n)\"; done\n";
}

// The names in `dir`, sorted, with the content of each piece: what a user
// would find there.
std::string folder_listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "ffmpeg") continue;
        const std::string content = name.ends_with(".mp4") ? test::read_file(entry.path()) : "";
        names.push_back(name + (!name.ends_with(".mp4") ? "" : content.size() < 16 ? "=" + content : "=video"));
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto& name : names) listing += name + " ";
    return listing;
}

std::string folder_listing(const test::TempDir& dir) { return folder_listing(dir.path()); }

// What a person sees in the folder: the hidden work folder of an
// interrupted run, kept to go on from, left out.
std::string visible_listing(const test::TempDir& dir) {
    std::string listing = folder_listing(dir);
    for (std::size_t at; (at = listing.find(".vorlo-video-cutter-")) != std::string::npos;)
        listing.erase(at, listing.find(' ', at) + 1 - at);
    return listing;
}

// The folder where a run's pieces that could not be put in place are kept,
// as its failure names it.
fs::path kept_in(const std::string& failure) {
    const std::string said = "; they are kept in ";
    const auto at = failure.rfind(said);
    return at == std::string::npos ? fs::path() : fs::path(failure.substr(at + said.size()));
}

// Earlier pieces of the source, one past a gap, and a piece of another name.
void write_earlier_pieces(const test::TempDir& dir) {
    std::ofstream(dir / "talk.mov") << "video";
    std::ofstream(dir / "talk_part000.mp4") << "old0";
    std::ofstream(dir / "talk_part001.mp4") << "old1";
    std::ofstream(dir / "talk_part003.mp4") << "old3";
    std::ofstream(dir / "other_part001.mp4") << "other";
}
const std::string earlier_listing =
    "other_part001.mp4=other talk.mov talk_part000.mp4=old0 talk_part001.mp4=old1 talk_part003.mp4=old3 ";

// The converter truncates a piece as soon as it writes it again: a run that
// does not finish, however it ends, leaves the earlier pieces as they were
// and nothing of its own. A converter that says it succeeded but wrote no
// piece did not finish either, nor one whose exit status 0 came without its
// closing statistics (ended by another's hand, under a wrapper).
TEST(ConversionJob, ARunThatDoesNotFinishLeavesTheEarlierPiecesAsTheyWere) {
    const struct {
        std::string converter;
        std::string reason;
    } cases[] = {
        {write_pieces("0 1 2 3 4", "new") + "exit 1", "(ffmpeg ended with exit status 1)"},
        {write_pieces("0 1", "new") + "kill -9 $$",
         "(ffmpeg ended with signal 9); the pieces it finished are kept, to go on from when the program starts again"},
        {test::stand_in_statistics + "exit 0", "talk.mov: the converter wrote no piece"},
        {write_pieces("0", "") + test::stand_in_statistics + "exit 0", "talk.mov: the converter wrote no piece"},
        {write_pieces("0 1", "new") + "sh -c 'kill -9 $$'\nexit 0",
         "talk.mov could not be converted (ffmpeg was ended before it finished)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.converter);
        test::TempDir dir;
        write_earlier_pieces(dir);
        test::write_script(dir.path() / "ffmpeg", c.converter);
        const std::string failure = failure_of_with(dir / "ffmpeg", dir / "talk.mov");
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        EXPECT_EQ(visible_listing(dir), earlier_listing);
    }
}

// Cancel is the user's word, told apart from a stop: the guard hears of it
// before its converter ends and gives the run up itself, so that no later
// start offers a cancelled file to go on with where the window went first.
// The guard's notes are watched with strace where it can watch.
TEST(ConversionJob, ACancelledRunLeavesTheEarlierPiecesAsTheyWere) {
    test::TempDir dir, watch;
    write_earlier_pieces(dir);
    test::write_script(dir.path() / "ffmpeg", write_pieces("0 1", "new") + "touch '" + (dir / "ready") +
                                                  "'\nwhile :; do sleep 0.05; done");
    const bool watched = access("/usr/bin/strace", X_OK) == 0;
    test::write_script(watch.path() / "guard", "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
                                               "exec /usr/bin/strace -y -qq -s 32 -e signal=none -e trace=write -o '" +
                                                   (watch / "calls") + "' '" + VORLO_GUARD + "' \"$@\"");
    ConversionStop stop;
    std::thread canceller([&] {
        while (!fs::exists(dir / "ready")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.give_up();
    });
    const test::TempDir records;
    RunRecord record = RunRecords(records.path()).look().record(dir / "talk.mov");
    EXPECT_THROW(convert_to_pieces(converter_at(dir / "ffmpeg", watched ? watch / "guard" : VORLO_GUARD),
                                   parse_source_file(dir / "talk.mov"), record, nullptr, &stop),
                 ConversionCancelled);
    canceller.join();
    fs::remove(dir / "ready");
    EXPECT_EQ(folder_listing(dir), earlier_listing);
    const std::string calls = watched ? test::read_file(watch / "calls") : "";
    if (calls.empty() || calls.find("PTRACE") != std::string::npos) return;
    EXPECT_EQ(calls.find("\"interrupted\\0\""), std::string::npos) << calls;
    EXPECT_NE(calls.find(".run>, \"settled\\0\""), std::string::npos) << calls;
}

// A run that finishes replaces the pieces it wrote again and keeps the
// earlier ones beyond its count.
TEST(ConversionJob, AFinishedRunReplacesThePiecesItWroteAndKeepsTheRest) {
    test::TempDir dir;
    write_earlier_pieces(dir);
    test::write_script(dir.path() / "ffmpeg", write_pieces("0 1", "new") + test::stand_in_statistics);
    convert(dir / "ffmpeg", dir / "talk.mov");
    EXPECT_EQ(folder_listing(dir),
              "other_part001.mp4=other talk.mov talk_part000.mp4=new talk_part001.mp4=new talk_part003.mp4=old3 ");
}

void wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::size_t records_left(const test::TempDir& records) {
    return static_cast<std::size_t>(std::count_if(fs::directory_iterator(records.path()), fs::directory_iterator(),
                                                  [](const auto& entry) { return entry.path().extension() == ".run"; }));
}

// A finished run whose piece cannot replace the earlier one (here another
// user's, in a folder open to all with the sticky bit, as /tmp is) puts
// none of its pieces in place, leaves every earlier one as it was, and
// says why and where its own are kept.
TEST(ConversionJob, APieceThatCannotBeReplacedLeavesEveryEarlierPieceAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "a piece of another user's needs root to make";
    test::TempDir dir;
    fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
    write_earlier_pieces(dir);
    test::write_script(dir.path() / "ffmpeg", write_pieces("0 1 2 3", "new") + test::stand_in_statistics);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename() == "talk_part001.mp4") continue;
        ASSERT_EQ(chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const test::TempDir programs;
    const std::string ffmpeg_path = dir / "ffmpeg", source = dir / "talk.mov", guard = guard_for_anyone(programs);
    const std::string failure = test::run_unprivileged([&] { return failure_of_with(ffmpeg_path, source, guard); });
    expect_failure(failure, "talk.mov: its pieces could not be put in place: cannot set the earlier piece talk_part001.mp4 aside: ",
                   "Operation not permitted");
    const fs::path kept = kept_in(failure);
    ASSERT_EQ(kept.parent_path(), dir.path()) << failure;
    EXPECT_EQ(folder_listing(dir), kept.filename().string() + " " + earlier_listing);
    EXPECT_EQ(folder_listing(kept), "talk_part000.mp4=new talk_part001.mp4=new talk_part002.mp4=new talk_part003.mp4=new ");
}

// Something other than a piece under a piece's name (a folder with a file
// in it, a link, a pipe) is somebody's and never moves: a run fails before
// converting and names it; one that appears while the converter runs keeps
// the run's pieces aside. The earlier pieces stay as they were.
TEST(ConversionJob, ANameOfThePiecesHeldByWhatIsNotAPieceIsNeverMoved) {
    const struct {
        const char* kind;
        std::string make;  // with "$1" the name
        std::function<bool(const fs::path&)> still_there;
    } cases[] = {
        {"a folder", "mkdir \"$1\" && echo mine > \"$1/inside.txt\"",
         [](const fs::path& p) { return test::read_file(p / "inside.txt") == "mine\n"; }},
        {"a link", "ln -s talk.mov \"$1\"", [](const fs::path& p) { return fs::is_symlink(p); }},
        {"a pipe", "mkfifo \"$1\"", [](const fs::path& p) { return fs::is_fifo(p); }},
    };
    for (const auto& c : cases) {
        for (const bool meanwhile : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + (meanwhile ? ", made while it converts" : ", there before"));
            test::TempDir dir;
            write_earlier_pieces(dir);
            const std::string in_the_way = dir / "talk_part002.mp4";
            const std::string make = "set -- '" + in_the_way + "'\n" + c.make + "\n";
            if (!meanwhile) {
                ASSERT_EQ(std::system(("sh -c '" + c.make + "' sh '" + in_the_way + "'").c_str()), 0);
            }
            test::write_script(dir.path() / "ffmpeg", (meanwhile ? "(" + make + ")\n" : std::string()) +
                                                          write_pieces("0 1 2 3", "new") + test::stand_in_statistics);
            const std::string failure = failure_of_with(dir / "ffmpeg", dir / "talk.mov");
            const std::string said = std::string("talk_part002.mp4 is in the way: it is ") + c.kind + ", not a piece";
            EXPECT_NE(failure.find(said), std::string::npos) << failure;
            EXPECT_EQ(failure.find("its pieces could not be put in place") != std::string::npos, meanwhile) << failure;
            EXPECT_TRUE(c.still_there(in_the_way));
            for (const auto& [piece, content] : {std::pair{"talk_part000.mp4", "old0"}, {"talk_part001.mp4", "old1"},
                                                 {"talk_part003.mp4", "old3"}}) {
                EXPECT_EQ(test::read_file(dir / piece), content) << piece;
            }
            if (meanwhile) {
                EXPECT_EQ(test::read_file(kept_in(failure) / "talk_part002.mp4"), "new");
            }
        }
    }
}

// A folder renamed while its source converts: the run fails saying so, the
// earlier pieces in the renamed folder are as they were, and the record
// waits for the folder to come back rather than being thrown away.
TEST(ConversionJob, AFolderMovedWhileItConvertsFailsSayingSoAndKeepsTheEarlierPieces) {
    test::TempDir top, records;
    fs::create_directory(top / "videos");
    for (const char* name : {"talk.mov", "talk_part000.mp4"}) std::ofstream(top.path() / "videos" / name) << "old";
    test::write_script(top.path() / "ffmpeg", write_pieces("0", "new") + "touch '" + (top / "ready") +
                                                  "'\nwhile [ ! -e '" + (top / "go") + "' ]; do sleep 0.02; done\n" +
                                                  "printf new > \"$(printf \"$pattern\" 1)\" || exit 1");
    std::string failure;
    std::thread converting([&] {
        RunRecord record = RunRecords(records.path()).look().record(top / "videos/talk.mov");
        try {
            convert_to_pieces(converter_at(top / "ffmpeg"), parse_source_file(top / "videos/talk.mov"), record);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    wait_for([&] { return fs::exists(top / "ready"); });
    fs::rename(top / "videos", top / "moved");
    std::ofstream(top / "go") << "";
    converting.join();
    EXPECT_EQ(failure, "talk.mov: its folder was moved or went away while it converted");
    EXPECT_EQ(test::read_file(top / "moved/talk_part000.mp4"), "old");
    EXPECT_EQ(records_left(records), 1u) << "the record of a run out of reach was thrown away";
}

// A window that ends while its converter runs (closed, or killed) leaves
// the run to the converter's guard, which holds the record meanwhile so
// that no other window converts that source. The guard settles the run by
// how the converter ended, never by what its pieces look like: one stopped
// or killed is interrupted, and keeps only the pieces noted closed (none of
// this stand-in's) for the next start. Until then no piece's name stands
// for a piece of this run.
TEST(Guard, SettlesARunWhoseWindowHasGoneByHowItsConverterEnded) {
    const struct {
        std::string converter_ends;
        std::string left;
        std::size_t interrupted = 0;  // records left to go on from
    } cases[] = {
        {test::stand_in_statistics + "exit 0",
         "other_part001.mp4=other talk.mov talk_part000.mp4=new talk_part001.mp4=new talk_part003.mp4=old3 "},
        {"exit 1", earlier_listing},
        {"kill -TERM $$", earlier_listing, 1},
        {"kill -KILL $$", earlier_listing, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.converter_ends);
        test::TempDir dir, records;
        write_earlier_pieces(dir);
        test::write_script(dir.path() / "ffmpeg", write_pieces("0 1", "new") + "touch '" + (dir / "ready") +
                                                      "'\nwhile [ ! -e '" + (dir / "go") + "' ]; do sleep 0.02; done\n" +
                                                      c.converter_ends);
        const pid_t program = fork();
        if (program == 0) {
            RunRecord record = RunRecords(records.path()).look().record(dir / "talk.mov");
            convert_to_pieces(converter_at(dir / "ffmpeg"), parse_source_file(dir / "talk.mov"), record);
            _exit(0);
        }
        wait_for([&] { return fs::exists(dir / "ready"); });
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
        fs::remove(dir / "ready");
        EXPECT_EQ(RunRecords(records.path()).look().runs().size(), 1u) << "the guard's hold was lost";
        EXPECT_EQ(test::read_file(dir / "talk_part000.mp4"), "old0");

        std::ofstream(dir / "go") << "";
        // The guard has settled the run once nobody holds its record; what
        // is left of that is the record itself.
        wait_for([&] {
            RunRecords(records.path()).settle_ended_runs(say_on_standard_error);
            return records_left(records) == RunRecords(records.path()).interrupted_runs().size();
        });
        fs::remove(dir / "go");
        EXPECT_EQ(visible_listing(dir), c.left);
        EXPECT_EQ(records_left(records), c.interrupted);
    }
}

// A stand-in converter that writes two pieces, says in `notes` who it and
// its guard are, and runs until `ends_when` holds, for half a minute at most;
// `traps` are the shell's traps it sets first.
std::string converter_that_waits(const test::TempDir& notes, const std::string& traps, const std::string& ends_when) {
    return traps + "\n" + write_pieces("0 1", "new") + "echo $PPID > '" + (notes / "guard.pid") + "'\necho $$ > '" +
           (notes / "converter.pid") + "'\ni=0; until " + ends_when +
           " || [ $i -ge 1000 ]; do sleep 0.02; i=$((i+1)); done";
}

pid_t pid_in(const std::string& file) {
    std::string text;
    wait_for([&] { return (text = test::read_file(file)).ends_with('\n'); });
    return static_cast<pid_t>(std::stol(text));
}

// Whether `pid` is a process that has not ended (a zombie has).
bool runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto state = line.find(") ");
    return state != std::string::npos && line[state + 2] != 'Z';
}

// While the converter runs, each piece it closed (it opened the next) is
// noted in the run's record with its size and how long it plays; the one
// it is writing is not.
TEST(Guard, NotesEachPieceTheConverterClosedAsItGoes) {
    test::TempDir dir;
    test::generate_video(dir / "clip.mkv", 2);
    ASSERT_EQ(convert(ffmpeg, dir / "clip.mkv"), 1u);
    const fs::path piece = dir / "clip_part000.mp4";
    std::ofstream(dir / "talk.mov") << "source";
    for (const std::size_t closed : {1u, 2u}) {
        SCOPED_TRACE(closed);
        test::TempDir records;
        std::string numbers;
        for (std::size_t n = 0; n <= closed; ++n) numbers += std::to_string(n) + " ";
        test::write_script(dir / "ffmpeg", "eval \"pattern=\\${$#}\"\nfor n in " + numbers + "; do cp '" +
                                               piece.string() + "' \"$(printf \"$pattern\" $n)\"; done\n" +
                                               "echo 'frame=' >&2\nuntil [ -e '" + (dir / "go") +
                                               "' ]; do sleep 0.02; done\nexit 1");
        std::thread window([&] {
            RunRecord record = RunRecords(records.path()).look().record(dir / "talk.mov");
            EXPECT_THROW(convert_to_pieces(converter_at(dir / "ffmpeg"), parse_source_file(dir / "talk.mov"), record),
                         std::runtime_error);
        });
        std::vector<RecordedRun::ClosedPiece> noted;
        wait_for([&] {
            const auto runs = RunRecords(records.path()).look().runs();
            if (!runs.empty()) noted = runs.front().closed;
            return noted.size() >= closed;
        });
        std::ofstream(dir / "go") << "";
        window.join();
        fs::remove(dir / "go");
        ASSERT_EQ(noted.size(), closed);
        for (const auto& n : noted) {
            EXPECT_EQ(n.size, fs::file_size(piece));
            EXPECT_NEAR(std::chrono::duration<double>(n.length).count(), test::probe(piece).video_duration, 0.001);
        }
    }
}

// The real converter, killed with its guard and window during its third
// piece: the two pieces it closed are noted, and each is whole as noted:
// its size, and its length as a player reads it.
TEST(Guard, WhatItNotedOfARealConverterKilledDuringItsThirdPieceIsWhole) {
    test::TempDir dir, records;
    test::generate_video(dir / "talk.mkv", 40 * 60, "1");  // few frames: the test waits for half an hour of them
    const pid_t program = fork();
    if (program == 0) {
        RunRecord record = RunRecords(records.path()).look().record(dir / "talk.mkv");
        convert_to_pieces(converter_at(ffmpeg), parse_source_file(dir / "talk.mkv"), record);
        _exit(0);
    }
    std::vector<RecordedRun> seen;
    const auto two_noted = [&] {
        seen = RunRecords(records.path()).look().runs();
        return !seen.empty() && seen.front().closed.size() >= 2;
    };
    for (int i = 0; i < 1250 && !two_noted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(program, SIGKILL);
    for (const pid_t process : test::processes_mentioning(dir.path().string())) kill(process, SIGKILL);
    waitpid(program, nullptr, 0);

    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen.front().closed.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        // In the work folder, or in place already: the source had no pieces.
        const std::string name = "talk_part00" + std::to_string(n) + ".mp4";
        fs::path piece = dir.path() / seen.front().work_folder / name;
        if (!fs::exists(piece)) piece = dir.path() / name;
        const RecordedRun::ClosedPiece& noted = seen.front().closed[n];
        EXPECT_EQ(fs::file_size(piece), noted.size);
        const double plays = test::probe(piece).video_duration;
        EXPECT_NEAR(std::chrono::duration<double>(noted.length).count(), plays, 0.001);
        EXPECT_GE(plays, 899) << "a piece is cut at the first key frame from its quarter hour on";
    }
}

// The converter never outlives its guard: a guard killed (by a task
// manager, an out-of-memory killer) takes its converter with it, and the
// run is settled as one that did not finish.
TEST(Guard, ItsConverterNeverOutlivesIt) {
    test::TempDir dir, notes;
    write_earlier_pieces(dir);
    test::write_script(dir.path() / "ffmpeg", converter_that_waits(notes, "", "false"));
    std::string failure;
    std::thread window([&] { failure = failure_of_with(dir / "ffmpeg", dir / "talk.mov"); });
    const pid_t converter = pid_in(notes / "converter.pid");
    EXPECT_EQ(kill(pid_in(notes / "guard.pid"), SIGKILL), 0);
    wait_for([&] { return !runs(converter); });
    EXPECT_FALSE(runs(converter)) << "the converter outlived its guard";
    kill(converter, SIGKILL);
    window.join();
    EXPECT_NE(failure.find("(ffmpeg ended with signal 9); the pieces it finished are kept"), std::string::npos)
        << failure;
    EXPECT_EQ(visible_listing(dir), earlier_listing);
}

// A request to stop that reaches the guard alone (a kill of its process, a
// hang-up) goes on to its converter, which ends as it would have; the run
// did not finish.
TEST(Guard, PassesARequestToStopOnToItsConverter) {
    for (const auto& [signal, name] : {std::pair{SIGTERM, "TERM"}, std::pair{SIGINT, "INT"}, std::pair{SIGHUP, "HUP"}}) {
        SCOPED_TRACE(name);
        test::TempDir dir, notes;
        write_earlier_pieces(dir);
        std::string traps;
        for (const char* each : {"TERM", "INT", "HUP"}) {
            traps += std::string("trap 'echo ") + each + " > \"" + (notes / "heard") + "\"' " + each + "\n";
        }
        test::write_script(dir.path() / "ffmpeg",
                           converter_that_waits(notes, traps, "[ -e '" + (notes / "heard") + "' ]") + "\nexit 255");
        std::string failure;
        std::thread window([&] { failure = failure_of_with(dir / "ffmpeg", dir / "talk.mov"); });
        EXPECT_EQ(kill(pid_in(notes / "guard.pid"), signal), 0);
        window.join();
        EXPECT_EQ(test::read_file(notes / "heard"), std::string(name) + "\n");
        EXPECT_NE(failure.find("(ffmpeg ended with exit status 255); the pieces it finished are kept"),
                  std::string::npos)
            << failure;
        EXPECT_EQ(visible_listing(dir), earlier_listing);
    }
}

// A converter that crashes dumps its own core if any; its guard ends by the
// same signal, which the window reads, but leaves no core of its own where
// the window was started.
TEST(Guard, EndsByItsConvertersSignalWithoutACoreOfItsOwn) {
    rlimit limit{};
    getrlimit(RLIMIT_CORE, &limit);
    if (limit.rlim_max == 0) GTEST_SKIP() << "core dumps are off for good here";
    if (test::read_file("/proc/sys/kernel/core_pattern").starts_with("|")) {
        GTEST_SKIP() << "core dumps go to a program, not to the working folder";
    }
    test::TempDir dir;
    std::ofstream(dir / "talk.mov") << "video";
    test::write_script(dir.path() / "ffmpeg", write_pieces("0", "new") + "ulimit -c 0\nkill -SEGV $$");
    const std::string failure = test::run_forked([&] {
        const rlimit cores{limit.rlim_max, limit.rlim_max};
        setrlimit(RLIMIT_CORE, &cores);
        if (chdir(dir.path().c_str()) != 0) return std::string("cannot enter the folder");
        return failure_of_with(dir / "ffmpeg", dir / "talk.mov");
    });
    EXPECT_NE(failure.find("(ffmpeg ended with signal " + std::to_string(SIGSEGV) + ")"), std::string::npos) << failure;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("core")) << entry.path();
    }
}

// The source's folder is on the disk after the pieces' renames and before
// the record says the run is settled: a power cut on a stick leaves what the
// record says. The guard's calls are watched with strace.
TEST(Guard, SyncsTheSourcesFolderAfterTheRenamesBeforeTheRecordSaysSettled) {
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed (scripts/install-deps test)";
    test::TempDir dir, records, watch;
    write_earlier_pieces(dir);
    test::write_script(dir.path() / "ffmpeg", write_pieces("0 1", "new") + test::stand_in_statistics);
    // LeakSanitizer cannot run in a process that strace watches.
    test::write_script(watch.path() / "guard", "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
                                               "exec /usr/bin/strace -f -y -qq -e signal=none -o '" +
                                                   (watch / "calls") +
                                                   "' -e trace=rename,renameat,renameat2,fsync,fdatasync '" +
                                                   VORLO_GUARD + "' \"$@\"");
    RunRecord record = RunRecords(records.path()).look().record(dir / "talk.mov");
    convert_to_pieces(converter_at(dir / "ffmpeg", watch / "guard"), parse_source_file(dir / "talk.mov"), record);
    const std::string calls = test::read_file(watch / "calls");
    if (calls.find("PTRACE") != std::string::npos || calls.empty()) GTEST_SKIP() << "strace cannot watch here";
    const std::string folder = "<" + dir.path().string() + ">)";
    const auto last_rename = calls.rfind(dir.path().string() + "/talk_part001.mp4");
    const auto folder_synced = calls.find(folder, last_rename);
    const auto settled = calls.rfind(".run>)");
    ASSERT_NE(last_rename, std::string::npos) << calls;
    EXPECT_NE(folder_synced, std::string::npos) << calls;
    EXPECT_LT(folder_synced, settled) << calls;
    // A closed piece's name, which the converter made in the work folder,
    // is on the disk before the record notes the piece.
    const auto piece_synced = calls.find("/talk_part000.mp4>)");
    const auto work_synced = calls.find(">)", calls.find("/.vorlo-video-cutter-", piece_synced));
    ASSERT_NE(piece_synced, std::string::npos) << calls;
    EXPECT_LT(work_synced, calls.find(".run>)", piece_synced)) << calls;
    EXPECT_EQ(folder_listing(dir),
              "other_part001.mp4=other talk.mov talk_part000.mp4=new talk_part001.mp4=new talk_part003.mp4=old3 ");
}

// A guard killed once its converter had finished (here at its first
// rename, moving an earlier piece aside) leaves the window to put the
// pieces in place: the file is converted all the same, and said to be.
TEST(Guard, KilledAfterItsConverterFinishedItsFileIsConvertedAllTheSame) {
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed (scripts/install-deps test)";
    test::TempDir dir, watch;
    write_earlier_pieces(dir);
    test::write_script(dir.path() / "ffmpeg", write_pieces("0 1", "new") + test::stand_in_statistics);
    test::write_script(watch.path() / "guard", "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
                                               "exec /usr/bin/strace -qq -o /dev/null -e signal=none "
                                               "-e trace=rename,renameat,renameat2 "
                                               "-e inject=rename,renameat,renameat2:signal=SIGKILL '" VORLO_GUARD
                                               "' \"$@\"");
    EXPECT_EQ(failure_of_with(dir / "ffmpeg", dir / "talk.mov", watch / "guard"), "");
    EXPECT_EQ(folder_listing(dir),
              "other_part001.mp4=other talk.mov talk_part000.mp4=new talk_part001.mp4=new talk_part003.mp4=old3 ");
}

// What a record says is checked before anything is done by it. `work` holds
// the run's folder's content, `earlier` what a move into place had set
// aside when the guard was killed with its converter (the power went).
std::string record_text(const std::string& source, const std::string& work, const std::string& notes) {
    using namespace std::string_literals;
    return "vorlo-video-cutter run 2\n"s + "source"s + '\0' + source + '\0' + "work"s + '\0' + work + '\0' + notes;
}

TEST(RunRecords, TheNextStartSettlesWhatAKilledGuardLeftAndNothingElse) {
    using namespace std::string_literals;
    const std::string work = ".vorlo-video-cutter-00000000000000ab";
    const std::string finished = "finished\0"s;
    const struct {
        std::string what;
        std::string notes;
        std::vector<std::string> placed_before;  // new pieces already in place
        std::string left;
        std::size_t records = 0;  // left
        std::size_t offered = 0;  // of them, offered to go on with
    } cases[] = {
        // Interrupted: kept to go on from; what was not noted closed goes.
        {"converter's ending unknown", "", {}, work + " " + earlier_listing, 1, 1},
        {"finished, killed while moving into place", finished, {"talk_part000.mp4"},
         "other_part001.mp4=other talk.mov talk_part000.mp4=new talk_part001.mp4=new talk_part003.mp4=old3 "},
        {"abandoned, killed while undoing", finished + "abandoned\0in use\0"s, {"talk_part000.mp4"},
         work + " " + earlier_listing},
        // A note torn by a full disk or a power cut costs that note alone.
        {"finished, its placing note torn", finished + "placing\0" "2\0talk_part000.mp4\0"s, {},
         "other_part001.mp4=other talk.mov talk_part000.mp4=new talk_part001.mp4=new talk_part003.mp4=old3 "},
        {"interrupted in its second piece's note", "closed\0" "0\0" "3\0" "900000000\0closed\0" "1\0" "3"s, {},
         work + " " + earlier_listing, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir, records;
        write_earlier_pieces(dir);
        fs::create_directories(dir.path() / work / "earlier");
        for (const char* piece : {"talk_part000.mp4", "talk_part001.mp4"}) {
            std::ofstream(dir.path() / work / piece) << "new";
        }
        for (const std::string& piece : c.placed_before) {
            fs::rename(dir.path() / piece, dir.path() / work / "earlier" / piece);
            fs::rename(dir.path() / work / piece, dir.path() / piece);
        }
        std::ofstream(records / "0000000000000001.run") << record_text(dir / "talk.mov", work, c.notes);

        RunRecords(records.path()).settle_ended_runs(say_on_standard_error);
        EXPECT_EQ(folder_listing(dir), c.left);
        EXPECT_EQ(records_left(records), c.records);
        EXPECT_EQ(RunRecords(records.path()).interrupted_runs().size(), c.offered);
        if (c.records > 0) {
            EXPECT_TRUE(fs::is_empty(dir.path() / work / "earlier"));
        }
    }
}

// A run that cannot go on (a file stands where its work folder was) fails
// in one line that names its source once, before any converter starts, and
// stays interrupted for a later try.
TEST(RunRecords, AResumeThatCannotClearItsWorkFolderSaysWhyOnceAndKeepsTheRun) {
    using namespace std::string_literals;
    const std::string work = ".vorlo-video-cutter-00000000000000ab";
    test::TempDir dir, records;
    write_earlier_pieces(dir);
    std::ofstream(dir.path() / work) << "not a folder";
    test::write_script(dir.path() / "ffmpeg", write_pieces("0", "new") + test::stand_in_statistics);
    const auto state = source_state_of(dir / "talk.mov");
    std::ofstream(records / "0000000000000001.run")
        << record_text(dir / "talk.mov", work,
                       "source-state\0"s + std::to_string(state->size) + '\0' + std::to_string(state->modified) +
                           '\0' + "interrupted\0"s);

    std::string failure;
    {
        RunRecord record = RunRecords(records.path()).look().resume(records / "0000000000000001.run");
        try {
            convert_to_pieces(converter_at(dir / "ffmpeg"), parse_source_file(dir / "talk.mov"), record);
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
    }
    EXPECT_TRUE(failure.starts_with("talk.mov: cannot clear ")) << failure;
    EXPECT_NE(failure.find(work), std::string::npos) << failure;
    EXPECT_EQ(failure.find("talk.mov"), failure.rfind("talk.mov")) << failure;
    EXPECT_EQ(folder_listing(dir), work + " " + earlier_listing);
    EXPECT_EQ(records_left(records), 1u);
}

// A program of version 0.2.0 killed mid-run left its source's earlier
// pieces hidden beside it and its own piece under their names: the next
// start puts them back, and refuses such a record that names anything else.
TEST(RunRecords, EarlierPiecesThatVersion020SetAsideComeBack) {
    using namespace std::string_literals;
    test::TempDir dir, records;
    write_earlier_pieces(dir);
    const std::string token = "0123456789abcdef";
    fs::rename(dir / "talk_part000.mp4", dir / (".talk_part000.mp4.kept-" + token));
    fs::rename(dir / "talk_part001.mp4", dir / (".talk_part001.mp4.kept-" + token));
    std::ofstream(dir / "talk_part000.mp4") << "cut";
    const auto record = [&](const std::string& kept, const std::string& piece) {
        return "vorlo-video-cutter run 1\nsource\0"s + (dir / "talk.mov") + "\0started\0set-aside\0"s + kept + '\0' +
               piece + '\0';
    };
    std::ofstream(records / "1.run") << record(".talk_part000.mp4.kept-" + token, "talk_part000.mp4") +
                                            "set-aside\0"s + ".talk_part001.mp4.kept-" + token + '\0' +
                                            "talk_part001.mp4" + '\0';
    std::ofstream(records / "2.run") << record("../notes.txt", "talk_part002.mp4");
    std::ofstream(records / "3.run") << record(".talk_part003.mp4.kept-" + token, "other_part001.mp4");

    RunRecords(records.path()).settle_ended_runs(say_on_standard_error);
    EXPECT_EQ(folder_listing(dir), earlier_listing);
    EXPECT_FALSE(fs::exists(records / "1.run"));
    EXPECT_TRUE(fs::exists(records / "2.run.refused"));
    EXPECT_TRUE(fs::exists(records / "3.run.refused"));
}

// A record is input like any other: one that names what is not a piece of
// its source or the program's own folder beside it moves nothing, and is
// set aside as refused. One whose folder cannot be reached (a drive not
// plugged in) waits for a later start.
TEST(RunRecords, ARecordThatNamesAnythingElseIsRefusedAndOneOutOfReachWaits) {
    using namespace std::string_literals;
    test::TempDir dir, records;
    write_earlier_pieces(dir);
    std::ofstream(dir / "notes.txt") << "mine";
    const std::string finished = "finished\0"s;
    const std::pair<std::string, std::string> refused[] = {
        {"1", record_text("talk.mov", ".vorlo-video-cutter-00000000000000ab", finished)},
        {"2", record_text(dir / "talk.mov", "..", finished)},
        {"3", record_text(dir / "talk.mov", dir.path().string(), finished)},
        {"4", record_text(dir / "talk.mov", "../" + dir.path().filename().string(), finished)},
        {"5", "junk"},
    };
    for (const auto& [name, text] : refused) std::ofstream(records / (name + ".run")) << text;
    // A folder of the program's shape whose content is not the source's pieces.
    const std::string work = ".vorlo-video-cutter-00000000000000cd";
    fs::create_directories(dir.path() / work);
    std::ofstream(dir.path() / work / "notes.txt") << "theirs";
    std::ofstream(dir.path() / work / "other_part001.mp4") << "theirs";
    std::ofstream(records / "6.run") << record_text(dir / "talk.mov", work, finished);
    std::ofstream(records / "7.run") << record_text(dir / "unplugged/talk.mov", work, finished);
    // A work folder, or the earlier pieces' folder in it, that is a link to
    // another folder with pieces in it.
    test::TempDir elsewhere;
    std::ofstream(elsewhere / "talk_part000.mp4") << "elsewhere";
    const std::string linked = ".vorlo-video-cutter-00000000000000ef", linking = ".vorlo-video-cutter-00000000000000f0";
    fs::create_directory_symlink(elsewhere.path(), dir.path() / linked);
    fs::create_directories(dir.path() / linking);
    fs::create_directory_symlink(elsewhere.path(), dir.path() / linking / "earlier");
    std::ofstream(records / "8.run") << record_text(dir / "talk.mov", linked, finished);
    std::ofstream(records / "9.run") << record_text(dir / "talk.mov", linking, "");
    // A record whose writer ended before it was whole and named goes; one
    // still being written stays.
    std::ofstream(records / ".00000000000000aa.new") << "vorlo-video-cutter run 2\n";
    const LockedFile being_written = LockedFile::create(records / ".00000000000000bb.new");

    RunRecords(records.path()).settle_ended_runs(say_on_standard_error);
    EXPECT_EQ(test::read_file(dir / "notes.txt"), "mine");
    EXPECT_EQ(test::read_file(dir.path() / work / "notes.txt"), "theirs");
    EXPECT_EQ(test::read_file(dir / "other_part001.mp4"), "other");
    EXPECT_EQ(test::read_file(dir / "talk_part000.mp4"), "old0");
    EXPECT_EQ(test::read_file(elsewhere / "talk_part000.mp4"), "elsewhere");
    for (const auto& [name, text] : refused) EXPECT_TRUE(fs::exists(records / (name + ".run.refused"))) << name;
    EXPECT_FALSE(fs::exists(records / "6.run"));
    EXPECT_FALSE(fs::exists(records / ".00000000000000aa.new"));
    EXPECT_TRUE(fs::exists(records / ".00000000000000bb.new"));
    ASSERT_TRUE(fs::exists(records / "7.run")) << "a record out of reach was thrown away";

    fs::create_directory(dir / "unplugged");
    RunRecords(records.path()).settle_ended_runs(say_on_standard_error);
    EXPECT_FALSE(fs::exists(records / "7.run"));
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

// Names the file system cannot hold, and piece paths beyond the 1,024
// bytes the converter expands its pattern into, fail before it starts and
// say why.
TEST(ConversionJob, PiecesTooLongToBeWrittenFailBeforeTheConverterStarts) {
    test::TempDir dir;
    test::write_script(dir.path() / "stand-in", "touch '" + (dir / "started") + "'");
    std::string deep = dir.path().string();
    while (deep.size() + 14 <= 1023) {
        const std::size_t length = std::min<std::size_t>(200, 1023 - deep.size());
        deep += '/';
        deep.append(length, 'd');
    }
    fs::create_directories(deep);
    const std::pair<std::string, std::string> cases[] = {
        {dir / (std::string(248, 'n') + ".mkv"), "the name is too long for the names of its pieces (260 bytes"},
        {deep + "/c.mkv", "c.mkv: the path of its pieces is too long for the converter ("},
    };
    for (const auto& [source, reason] : cases) {
        SCOPED_TRACE(source.size());
        std::ofstream(source) << "video";
        const std::string failure = failure_of_with(dir / "stand-in", source);
        EXPECT_NE(failure.find(reason), std::string::npos) << failure;
        EXPECT_LT(failure.size(), 300u);
        EXPECT_FALSE(fs::exists(dir / "started"));
    }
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
        convert(dir / "ffmpeg", dir / "talk.mov", [&](const ConversionProgress& p) {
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

    for (const std::string version : {"5.1", "7.1"}) {
        const StandInRun gone =
            run_stand_in(test::read_file(std::string(CONVERTER_FIXTURES) + "/ffmpeg-" + version + "/folder-gone.txt"), 1);
        EXPECT_EQ(gone.failure,
                  "talk.mov: cannot write the piece two_part002.mp4: No such file or directory (ffmpeg ended with exit "
                  "status 1)");
    }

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
            convert(dir / "ffmpeg", dir / "talk.mov");
        } catch (const std::exception& e) {
            failure = e.what();
        }
        getrusage(RUSAGE_SELF, &after);
        return std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024) + " MiB\n" + failure;
    });
    const auto grown = std::stol(outcome);
    std::printf("resident memory grew by %ld MiB over 100 MB on one line\n", grown);
    // Far below the line's size, with room for what the sanitizers'
    // allocator holds back (9 MiB seen under them).
    EXPECT_LT(grown, 25) << outcome;
    EXPECT_NE(outcome.find("talk.mov: Permission denied"), std::string::npos) << outcome;
}

}  // namespace
}  // namespace vorlo
