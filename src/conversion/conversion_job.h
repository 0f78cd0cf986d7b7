#pragma once

#include <string>

namespace vorlo {

// Converts one source into 15-minute 720-line MP4 pieces beside it and
// waits for the converter. Throws an exception whose what() is a one-line
// description that names the file when anything fails.
void convert_to_pieces(const std::string& ffmpeg_path, const std::string& file_path);

}  // namespace vorlo
