#include "conversion/converter_command.h"

#include <algorithm>
#include <cstdio>

namespace vorlo {
namespace {

std::vector<std::string> fresh_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                         const std::string& output_pattern) {
    // One option and its value a line. The pixel format is 8-bit 4:2:0
    // whatever the source's: the only H.264 that phones, browsers and
    // messengers all play. The segment muxer cuts only at a key frame, and
    // the encoder's own may come minutes apart at a few frames a second: one
    // is forced at each 900 s. The muxer may see that frame's time rounded
    // a hair below 900 s where sound is interleaved with it (7.1 does): a
    // key frame within a millisecond of the cut is taken for it. A resumed
    // run's clock starts at 0 at a multiple of 900 s, so its cuts fall on
    // the same seconds of the source.
    // clang-format off
    return {
        ffmpeg_path,
        "-y",
        "-i", file_path,
        "-pix_fmt", "yuv420p",
        "-vf", "scale=-2:720",
        "-c:v", "libx264",
        "-preset", "fast",
        "-crf", "23",
        "-force_key_frames", "expr:gte(t,n_forced*900)",
        "-c:a", "aac",
        "-f", "segment",
        "-segment_time", "900",
        "-segment_time_delta", "0.001",
        "-reset_timestamps", "1",
        output_pattern,
    };
    // clang-format on
}

// Seconds as the converter reads a time: "1800.000000".
std::string seconds_of(std::chrono::microseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(time.count() / 1000000),
                  static_cast<long long>(time.count() % 1000000));
    return text;
}

}  // namespace

std::vector<std::string> converter_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                             const std::string& output_pattern, std::size_t first_piece,
                                             std::chrono::microseconds start) {
    std::vector<std::string> argv = fresh_arguments(ffmpeg_path, file_path, output_pattern);
    if (first_piece == 0) return argv;
    // Before the input, so that the converter seeks there rather than
    // decoding all that the closed pieces hold; it decodes from the key
    // frame before and drops what comes before `start`.
    argv.insert(std::find(argv.begin(), argv.end(), "-i"), {"-ss", seconds_of(start)});
    argv.insert(argv.end() - 1, {"-segment_start_number", std::to_string(first_piece)});
    return argv;
}

}  // namespace vorlo
