#include "conversion/converter_command.h"

namespace vorlo {

std::vector<std::string> converter_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                             const std::string& output_pattern) {
    // One option and its value a line. The pixel format is 8-bit 4:2:0
    // whatever the source's: the only H.264 that phones, browsers and
    // messengers all play.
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
        "-c:a", "aac",
        "-f", "segment",
        "-segment_time", "900",
        "-reset_timestamps", "1",
        output_pattern,
    };
    // clang-format on
}

}  // namespace vorlo
