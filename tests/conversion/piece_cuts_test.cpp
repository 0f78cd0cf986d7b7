// Where the real converter cuts: pieces of 15 minutes of picture whatever
// the frame rate. It may cut only at a key frame, and at a few frames a
// second the encoder's own come minutes apart.

#include "conversion/conversion_job.h"
#include "support/media.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorlo {
namespace {

TEST(ConversionJob, EveryPieceButTheLastHolds900SecondsOfPictureAtAnyFrameRate) {
    const struct {
        std::string frame_rate;
        double frame_seconds;  // how near a piece comes to its length
    } cases[] = {{"0.1", 10}, {"1", 1}, {"5/18", 3.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame_rate + " fps");
        const test::TempDir dir, records;
        const std::string source = dir / "slides.mov";
        test::generate_slides(source, 2000, c.frame_rate);
        const double length = test::probe(source).video_duration;
        const SourceFile file = parse_source_file(source);
        RunRecord record = RunRecords(records.path()).look().record(source);
        const std::size_t count = convert_to_pieces({"/usr/bin/ffmpeg", VORLO_GUARD}, file, record);

        EXPECT_EQ(count, static_cast<std::size_t>(std::ceil(length / 900)));
        for (std::size_t n = 0; n < count; ++n) {
            const double wanted = n + 1 < count ? 900 : length - 900 * static_cast<double>(n);
            EXPECT_NEAR(test::probe(piece_path(file.parts, n)).video_duration, wanted, c.frame_seconds)
                << "piece " << n;
        }
    }
}

}  // namespace
}  // namespace vorlo
