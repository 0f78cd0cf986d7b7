#include "conversion/source_path.h"

#include "conversion/display_text.h"
#include "conversion/utf8_path.h"

#include <algorithm>
#include <cctype>

namespace vorlo {
namespace {

constexpr std::size_t longest_shown_name = 120;

bool is_separator(char c) {
    return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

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
    if (filename.find_first_not_of('.') >= dot) return filename;
    return filename.substr(0, dot);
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
    if (last == std::string_view::npos) {
        parts.filename = std::string(file_path);
    } else {
        // A file in the root folder keeps the root as its folder ("/", "C:\\").
        const bool in_root = last == 0 || (last == 2 && file_path[1] == ':');
        parts.directory = std::string(file_path.substr(0, in_root ? last + 1 : last));
        parts.filename = std::string(file_path.substr(last + 1));
    }
    parts.name = stem_of(parts.filename);
    return parts;
}

namespace {

// The pieces are joined to their folder with the separator that the folder
// already uses ("C:/Users/ana/Videos" takes '/'), the system's own if none.
char separator_of(std::string_view folder) {
    const auto last = std::find_if(folder.rbegin(), folder.rend(), is_separator);
    return last == folder.rend() ? static_cast<char>(std::filesystem::path::preferred_separator) : *last;
}

}  // namespace

std::string output_pattern(const SourcePath& source) {
    std::string pattern = double_percent_signs(source.directory);
    if (!pattern.empty() && !is_separator(pattern.back())) pattern += separator_of(source.directory);
    return pattern + double_percent_signs(source.name) + "_part%03d.mp4";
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

bool is_piece_name(const SourcePath& source, std::string_view filename) {
    constexpr std::string_view part = "_part", extension = ".mp4";
    if (!filename.starts_with(source.name) || !filename.substr(source.name.size()).starts_with(part) ||
        !filename.ends_with(extension)) {
        return false;
    }
    const std::size_t digits_from = source.name.size() + part.size();
    if (filename.size() < digits_from + extension.size()) return false;
    const std::string_view number = filename.substr(digits_from, filename.size() - digits_from - extension.size());
    return number.size() >= 3 && std::all_of(number.begin(), number.end(),
                                             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Every piece, gaps and all: a run may write over any of them. A folder
// that cannot be read has none to keep apart. Most names of a large folder
// are told apart by their first characters, in the system's own encoding,
// before any of them is converted.
std::vector<std::filesystem::path> existing_pieces(const SourceFile& source) {
    using native_string = std::filesystem::path::string_type;
    const std::filesystem::path folder = pieces_folder(source.parts);
    const native_string start = path_from_utf8(source.parts.name + "_part").native();
    std::vector<std::filesystem::path> pieces;
    std::error_code ec;
    for (std::filesystem::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
        const native_string& path = entry->path().native();
        const auto name_at = path.find_last_of(std::filesystem::path::preferred_separator);
        const std::basic_string_view<native_string::value_type> name =
            std::basic_string_view<native_string::value_type>(path).substr(
                name_at == native_string::npos ? 0 : name_at + 1);
        if (name.starts_with(start) && is_piece_name(source.parts, utf8_of(entry->path().filename()))) {
            pieces.push_back(entry->path());
        }
    }
    return pieces;
}

}  // namespace vorlo
