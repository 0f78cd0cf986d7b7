// An interrupted run goes on from its last whole piece with the real
// converter: what the guard left of a run killed during its third piece
// (its two closed pieces, noted, and a third cut short) is made here from
// an uninterrupted run of the same source, whose pieces the resumed ones
// are judged against.

#include "conversion/conversion_job.h"
#include "support/interrupted_run.h"
#include "support/media.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

namespace vorlo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string work = ".vorlo-video-cutter-00000000000000cd";  // as the helper names it
constexpr double source_seconds = 40 * 60;

class Resume : public testing::Test {
public:
    // One uninterrupted run for every case: few frames, so that three
    // pieces take seconds.
    static void SetUpTestSuite() {
        whole_ = new test::TempDir;
        test::generate_video(*whole_ / "talk.mkv", static_cast<int>(source_seconds), "1");
        const test::TempDir records;
        RunRecord record = RunRecords(records.path()).look().record(*whole_ / "talk.mkv");
        ASSERT_EQ(convert_to_pieces({"/usr/bin/ffmpeg", VORLO_GUARD}, parse_source_file(*whole_ / "talk.mkv"), record),
                  3u);
    }
    static void TearDownTestSuite() { delete whole_; }

    static fs::path whole(int n) { return *whole_ / ("talk_part00" + std::to_string(n) + ".mp4"); }

    // The source, with what the guard leaves of a run interrupted during
    // its third piece.
    void interrupt() {
        fs::copy_file(*whole_ / "talk.mkv", dir / "talk.mkv");
        test::leave_interrupted_run(dir / "talk.mkv", whole_->path(), 2, records.path());
    }

    // The run goes on, held as its resumption holds it.
    std::size_t resume() {
        RunRecords run_records(records.path());
        RunRecord record = run_records.look().resume(records / "0000000000000001.run");
        std::vector<double> positions;
        const std::size_t pieces =
            convert_to_pieces({"/usr/bin/ffmpeg", VORLO_GUARD}, parse_source_file(dir / "talk.mkv"), record,
                              [&](const ConversionProgress& progress) {
                                  if (progress.position) positions.push_back(*progress.position);
                                  started_at = progress.started_at;
                              });
        first_position = positions.empty() ? -1 : positions.front();
        return pieces;
    }

    fs::path piece(int n) const { return dir / ("talk_part00" + std::to_string(n) + ".mp4"); }

    test::TempDir dir, records;
    double first_position = -1;
    double started_at = -1;

private:
    static test::TempDir* whole_;
};

test::TempDir* Resume::whole_ = nullptr;

// Each resumed piece plays as the uninterrupted one, frame for frame, and
// is the 8-bit 4:2:0 H.264 + AAC that everything plays; together they
// cover the source once.
void expect_pieces_like(const std::function<fs::path(int)>& resumed, const std::function<fs::path(int)>& whole) {
    double total = 0;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const test::MediaInfo info = test::probe(resumed(n));
        EXPECT_EQ(info.video_codec, "h264");
        EXPECT_EQ(info.pixel_format, "yuv420p");
        EXPECT_EQ(info.audio_codec, "aac");
        EXPECT_EQ(info.height, 720);
        EXPECT_NEAR(test::frame_count(resumed(n)), test::frame_count(whole(n)), 1);
        total += info.video_duration;
    }
    EXPECT_NEAR(total, source_seconds, 0.1);
    EXPECT_FALSE(fs::exists(resumed(3)));
}

// It goes on from the last whole piece, and the closed pieces stay as they
// were. A noted piece torn since (or gone: it has no size either) is made
// again, with all after it; a source changed since, or another file put
// in its place, is converted from its start, its old pieces gone.
TEST_F(Resume, GoesOnFromTheLastWholePieceRedoesATornOneAndStartsOverWhereTheSourceChanged) {
    const struct {
        std::string what;
        std::function<void(Resume&)> change;
        int unchanged;  // pieces kept byte for byte
    } cases[] = {
        {"as the guard left it", [](Resume&) {}, 2},
        {"the second piece cut short", [](Resume& t) { fs::resize_file(t.dir.path() / work / "talk_part001.mp4", 1000); }, 1},
        {"the source written since",
         [](Resume& t) {
             fs::last_write_time(t.dir / "talk.mkv", fs::last_write_time(t.dir / "talk.mkv") + std::chrono::hours(1));
         },
         0},
        {"the source swapped for a copy of the same size, its time set back",
         [](Resume& t) {
             const fs::path source = t.dir / "talk.mkv", copy = t.dir / "copy.mkv";
             fs::copy_file(source, copy);
             fs::last_write_time(copy, fs::last_write_time(source));
             fs::rename(copy, source);
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        for (const auto& entry : fs::directory_iterator(records.path())) fs::remove_all(entry.path());
        interrupt();
        c.change(*this);
        EXPECT_EQ(resume(), 3u);
        for (int n = 0; n < c.unchanged; ++n) {
            EXPECT_TRUE(test::read_file(piece(n)) == test::read_file(whole(n))) << n << " changed";
        }
        expect_pieces_like([&](int n) { return piece(n); }, whole);
        // Where the converter began, as the row shows the whole file's
        // progress: the first report is a little past it.
        EXPECT_GE(first_position, c.unchanged * 900.0);
        EXPECT_LT(first_position, (c.unchanged + 1) * 900.0);
        // Where it began, which the time left is estimated from.
        EXPECT_NEAR(started_at, c.unchanged * 900.0, 0.001);
        EXPECT_FALSE(fs::exists(dir.path() / work));
        EXPECT_FALSE(fs::exists(records / "0000000000000001.run"));
    }
}

}  // namespace
}  // namespace vorlo
