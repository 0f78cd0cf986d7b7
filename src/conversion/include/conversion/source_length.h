#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vorlo {

// How long a source plays, as the converter reads it from the source's
// header; none where it cannot tell (not a video, not there).
std::optional<std::chrono::microseconds> source_length(const std::string& ffmpeg_path, const std::string& file_path);

}  // namespace vorlo
