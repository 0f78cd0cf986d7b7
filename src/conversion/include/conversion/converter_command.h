#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vorlo {

// The converter's full argument vector, program first: scale to 720 lines,
// 8-bit 4:2:0 H.264 + AAC, cut into 900-second MP4 pieces named by
// `output_pattern`. A run that goes on from its piece `first_piece` (not
// 000) starts reading the source at `start` and numbers on from there.
std::vector<std::string> converter_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                             const std::string& output_pattern, std::size_t first_piece = 0,
                                             std::chrono::microseconds start = {});

}  // namespace vorlo
