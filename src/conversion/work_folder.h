#pragma once

#include "conversion/run_record.h"
#include "conversion/source_path.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorlo {

// A run's converter writes into a hidden folder of the program's own beside
// the source, never under a piece's name: a piece's name stands only for a
// whole piece. A run that finishes moves its pieces into place; the earlier
// pieces of those names are set aside in the same folder until all have
// moved, so that a move that fails part-way can be undone.

// ".vorlo-video-cutter-<token>", and whether a name read back has that shape.
std::string work_folder_name(const std::string& token);
inline constexpr std::size_t work_folder_name_length = 36;
bool is_work_folder_name(std::string_view name);

// Makes the folder beside the source. Throws std::runtime_error with a
// one-line reason that names the file.
void make_work_folder(const SourceFile& source, const std::string& name);

// Settles a run whose converter has ended, by what its record says. A run
// that finished: its pieces replace those of the same names, and earlier
// pieces beyond its count stay; when one cannot move into place (open in
// another program, not ours to replace), none of its pieces stays, the
// earlier ones are as they were, and the reason is returned. A run that did
// not: its pieces go. Touches nothing but the source's pieces and the work
// folder's content. Throws std::runtime_error when the source's folder
// cannot be reached.
struct Settlement {
    std::optional<std::string> abandoned;  // why the finished pieces did not stay
    std::size_t placed = 0;                // pieces moved into place, from 000 on
};
Settlement settle_run(const RecordedRun& run);

}  // namespace vorlo
