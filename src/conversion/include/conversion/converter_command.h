#pragma once

#include <string>
#include <vector>

namespace vorlo {

// The converter's full argument vector, program first: scale to 720 lines,
// 8-bit 4:2:0 H.264 + AAC, cut into 900-second MP4 pieces named by
// `output_pattern`.
std::vector<std::string> converter_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                             const std::string& output_pattern);

}  // namespace vorlo
