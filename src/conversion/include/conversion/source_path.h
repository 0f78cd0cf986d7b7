#pragma once

#include <string>
#include <string_view>

namespace vorlo {

// The parts of a dropped path that name its pieces.
struct SourcePath {
    std::string directory;  // folder of the source; empty for a bare file name
    std::string filename;   // last component, extension included
    std::string name;       // the stem: filename without its extension
};

SourcePath split_source_path(std::string_view file_path);

// Where the converter writes the pieces: "<directory>/<name>_part%03d.mp4".
// Per-cent signs from the folder or the stem are doubled so that the
// converter's segment numbering is the only template in the pattern.
std::string output_pattern(const SourcePath& source);

}  // namespace vorlo
