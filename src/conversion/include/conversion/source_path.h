#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// The parts of a dropped path that name its pieces.
struct SourcePath {
    std::string directory;  // folder of the source; empty for a bare file name
    std::string filename;   // last component, extension included
    std::string name;       // the stem: filename without its extension
};

SourcePath split_source_path(std::string_view file_path);

// `name` in `folder`, joined with the separator that the folder already
// uses ("C:/Users/ana/Videos" takes '/'), the system's own if none.
std::string join_path(std::string_view folder, std::string_view name);

// The folder the pieces go into: the source's own, "." for a bare name.
std::filesystem::path pieces_folder(const SourcePath& source);

// Where the converter writes the pieces: "<directory>/<name>_part%03d.mp4".
// Per-cent signs from the folder or the stem are doubled so that the
// converter's segment numbering is the only template in the pattern.
std::string output_pattern(const SourcePath& source);

// The path of the source's piece number `index` (0 for "talk_part000.mp4"),
// spelled as the source's folder is.
std::string piece_path(const SourcePath& source, std::size_t index);

// A dropped path, parsed once: what the converter reads, the name a person
// sees, and where the pieces go.
struct SourceFile {
    std::string path;  // as dropped; handed to the converter unchanged
    SourcePath parts;
    std::string shown_name;  // one line of bounded length
    std::string output_pattern;
};

SourceFile parse_source_file(std::string path);

// Whether `filename` names one of the source's pieces: its stem, "_part",
// three or more digits, ".mp4".
bool is_piece_name(const SourcePath& source, std::string_view filename);

// The stem whose piece `filename` would be, if it has a piece's shape
// ("talk_part007.mp4" is one of "talk"'s); none otherwise.
std::optional<std::string_view> stem_of_piece(std::string_view filename);

}  // namespace vorlo
