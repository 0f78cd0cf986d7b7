/*
 * Splits a source's path, as text, into its folder, file name and name without extension, and
 * builds the names of its numbered pieces from those parts. The split comes first in
 * parse_source_file, since the shown name and the converter's pattern are made from its result.
 * The form of a piece's name is written by output_pattern and piece_path and read back by
 * stem_of_piece, so a change to one has to be made in all three.
 */
#include "conversion/source_path.h"

#include "conversion/display_text.h"
#include "system/utf8_path.h"

#include <algorithm>

namespace vorlo {
namespace {

constexpr std::size_t longest_shown_name = 120;

bool is_separator(char c) {
    return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

// The pattern's %03d is filled in later, so a percent sign of the path's own is doubled to stand
// for itself: "100%" gives "100%%_part%03d.mp4".
std::string double_percent_signs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// The extension starts at the last dot, provided some character other than
// a dot stands before it: ".hidden" and "..x" have none.
std::string stem_of(const std::string& filename) {
    const auto dot = filename.rfind('.');
    if (dot == std::string::npos) return filename;
    // In ".hidden" the last dot is at 0 and the first other character at 1, so the whole name is
    // kept. A name of dots alone gives npos and is kept too.
    if (filename.find_first_not_of('.') >= dot) return filename;
    return filename.substr(0, dot);
}

bool is_drive(std::string_view folder) {
    if (folder.starts_with(R"(\\?\)")) folder.remove_prefix(4);
    return folder.size() == 2 && folder[1] == ':';
}

}  // namespace

SourcePath split_source_path(std::string_view file_path) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = file_path.size(); i-- > 0;) {
        if (is_separator(file_path[i])) {
            last = i;
            break;
        }
    }
    SourcePath parts;
    // Without a separator the directory stays empty, which pieces_folder turns into "." and
    // join_path into no prefix at all.
    if (last == std::string_view::npos) {
        parts.filename = std::string(file_path);
    } else {
        // A file in the root folder keeps the root as its folder: /, C:\ or
        // \\?\C:\, as "C:" alone is the drive rather than its root.
        const bool in_root = last == 0 || is_drive(file_path.substr(0, last));
        parts.directory = std::string(file_path.substr(0, in_root ? last + 1 : last));
        parts.filename = std::string(file_path.substr(last + 1));
    }
    parts.name = stem_of(parts.filename);
    return parts;
}

namespace {

char separator_of(std::string_view folder) {
    const auto last = std::find_if(folder.rbegin(), folder.rend(), is_separator);
    return last == folder.rend() ? static_cast<char>(std::filesystem::path::preferred_separator) : *last;
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && !is_separator(joined.back())) joined += separator_of(folder);
    return joined + std::string(name);
}

std::string output_pattern(const SourcePath& source) {
    return join_path(double_percent_signs(source.directory), double_percent_signs(source.name) + "_part%03d.mp4");
}

std::string piece_path(const SourcePath& source, std::size_t index) {
    char number[24];
    // Three digits are the least, not the most: 7 gives "007" and 1000 gives "1000". No percent
    // sign is doubled here, as this is a finished path and not a pattern.
    std::snprintf(number, sizeof number, "%03zu", index);
    return join_path(source.directory, source.name + "_part" + number + ".mp4");
}

std::filesystem::path pieces_folder(const SourcePath& source) {
    return path_from_utf8(source.directory.empty() ? "." : source.directory);
}

SourceFile parse_source_file(std::string path) {
    SourceFile source{std::move(path), {}, {}, {}};
    source.parts = split_source_path(source.path);
    source.shown_name =
        shortened_name(source.parts.filename.empty() ? source.path : source.parts.filename, longest_shown_name);
    source.output_pattern = output_pattern(source.parts);
    return source;
}

std::optional<std::string_view> stem_of_piece(std::string_view filename) {
    constexpr std::string_view part = "_part", extension = ".mp4";
    if (!filename.ends_with(extension)) return std::nullopt;
    std::string_view rest = filename.substr(0, filename.size() - extension.size());
    // For "talk_part002" the last character that is no digit is at 8, so 12 - 9 = 3 digits. With
    // digits alone, npos + 1 wraps to 0 and all of them count.
    const std::size_t digits = rest.size() - std::min(rest.size(), rest.find_last_not_of("0123456789") + 1);
    rest.remove_suffix(digits);
    if (digits < 3 || !rest.ends_with(part)) return std::nullopt;
    return rest.substr(0, rest.size() - part.size());
}

bool is_piece_name(const SourcePath& source, std::string_view filename) {
    // An empty optional equals no string, so a name that is not a piece's fails even against an
    // empty source name.
    return stem_of_piece(filename) == std::string_view(source.name);
}

}  // namespace vorlo
