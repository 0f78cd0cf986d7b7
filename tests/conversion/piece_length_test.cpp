#include "conversion/piece_length.h"
#include "support/media.h"
#include "system/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// How long a piece plays is read from the piece the converter closed; a
// piece cut short (still being written, or torn by a power cut) and what
// is no MP4 at all have no length.
TEST(PieceLength, IsReadFromAWholePieceOnly) {
    test::TempDir dir;
    test::generate_video(dir / "clip.mkv", 2);
    ASSERT_TRUE(run_process({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-i", dir / "clip.mkv", "-c:v",
                             "libx264", "-c:a", "aac", dir / "whole.mp4"})
                    .succeeded());
    const std::string whole = test::read_file(dir / "whole.mp4");
    std::ofstream(dir / "cut.mp4", std::ios::binary) << whole.substr(0, whole.size() - 100);
    std::ofstream(dir / "empty.mp4") << "";

    EXPECT_EQ(piece_length(dir / "whole.mp4"), std::chrono::seconds(2));
    for (const char* name : {"cut.mp4", "empty.mp4", "clip.mkv", "missing.mp4"}) {
        EXPECT_EQ(piece_length(dir / name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace vorlo
