#pragma once

#include "conversion/source_path.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorlo {

// A run's converter writes into a hidden folder of the program's own beside
// the source, never under a piece's name: a piece's name stands only for a
// whole piece. Settling the run (settlement.h) moves its pieces into place
// from there.

// ".vorlo-video-cutter-<token>", and whether a name read back has that shape.
std::string work_folder_name(const std::string& token);
inline constexpr std::size_t work_folder_name_length = 36;
bool is_work_folder_name(std::string_view name);

// "talk_part002.mp4 is in the way: it is a folder, not a piece": what is
// said of a name of the pieces that something else than a piece holds.
std::string in_the_way(std::string_view piece, std::filesystem::file_type type);

// Makes the folder beside the source. Throws std::runtime_error with a
// one-line reason that names the file.
void make_work_folder(const SourceFile& source, const std::string& name);

}  // namespace vorlo
