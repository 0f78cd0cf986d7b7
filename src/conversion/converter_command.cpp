#include "conversion/converter_command.h"

namespace vorlo {

std::vector<std::string> converter_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                             const std::string& output_pattern) {
    // One option and its value a line.
    // clang-format off
    return {
        ffmpeg_path,
        "-y",
        "-i", file_path,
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
