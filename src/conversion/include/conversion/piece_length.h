#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace vorlo {

// How long a piece that the converter wrote plays: the length of its video
// (of its longest track where it has none), read from the MP4's own
// boxes, which the converter writes only when it closes the piece. None for
// a file that is not a whole MP4: cut short, or still being written.
std::optional<std::chrono::microseconds> piece_length(const std::filesystem::path& piece);

}  // namespace vorlo
