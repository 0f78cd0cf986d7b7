#include "conversion/piece_length.h"
#include "support/media.h"
#include "system/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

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

// An MP4 box: its size, its type, its content.
std::string box(std::string_view type, std::string_view content) {
    const std::uint32_t size = static_cast<std::uint32_t>(8 + content.size());
    std::string bytes{char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return bytes.append(type).append(content);
}

std::string zeros(std::size_t count) { return std::string(count, '\0'); }

std::string big_endian(std::uint64_t value, int count) {
    std::string bytes;
    for (int i = count - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// A movie of one video track whose media header says `timescale` and
// `duration`, in its short (version 0) or long (version 1) form.
std::string movie(std::uint64_t timescale, std::uint64_t duration, bool long_form) {
    const std::string header = long_form ? std::string("\x01\0\0\0", 4) + zeros(16) + big_endian(timescale, 4) +
                                               big_endian(duration, 8) + zeros(4)
                                         : zeros(12) + big_endian(timescale, 4) + big_endian(duration, 4) +
                                               zeros(4);
    const std::string handler = zeros(8) + "vide" + zeros(12);
    return box("ftyp", "isom") + box("moov", box("trak", box("mdia", box("mdhd", header) + box("hdlr", handler))));
}

std::string hex(std::string_view digits) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16));
    return bytes;
}

// What a crash or another hand left is read with every number bounded: no
// walk that does not move forward, no length that does not fit.
TEST(PieceLength, MalformedBoxesHaveNoLengthAndEndTheWalk) {
    using std::chrono::microseconds;
    const std::pair<std::string, std::optional<microseconds>> cases[] = {
        {movie(1000, 900'000, false), microseconds(900'000'000)},
        {movie(90000, 81'000'000, true), microseconds(900'000'000)},
        // A 64-bit box size that would carry the walk back to the start.
        {hex("000000106674797069736f6d000000000000000166726565fffffffffffffff0"), std::nullopt},
        // A length beyond any count of microseconds.
        {movie(1, 0xfffffffffffffff0, true), std::nullopt},
        {movie(1, 0xffffffff, false), std::nullopt},
        {movie(0, 100, false), std::nullopt},
        // A box that claims more than the file holds, and one of size 0.
        {box("ftyp", "isom") + big_endian(0x7fffffff, 4) + "moov", std::nullopt},
        {box("ftyp", "isom") + zeros(4) + "moov" + zeros(64), std::nullopt},
        // A media header cut short inside its box.
        {box("moov", box("trak", box("mdia", box("mdhd", "\x01") + box("hdlr", zeros(8) + "vide")))),
         std::nullopt},
    };
    test::TempDir dir;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::ofstream(dir / "piece.mp4", std::ios::binary | std::ios::trunc) << cases[i].first;
        EXPECT_EQ(piece_length(dir / "piece.mp4"), cases[i].second);
    }
}

}  // namespace
}  // namespace vorlo
