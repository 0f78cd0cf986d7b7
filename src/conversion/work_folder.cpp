/*
 * Names, recognises and creates the hidden folder that a run's pieces are written into, and words
 * the message for a piece's name that is taken. A folder's name is a fixed prefix and a token, and
 * is_work_folder_name accepts just that shape. Creation goes in order: make the folder, hide it,
 * then sync the folder that holds it; a failure to make or sync is thrown as one line.
 */
#include "work_folder.h"

#include "conversion/display_text.h"
#include "system/error_text.h"
#include "system/utf8_path.h"
#include "system/file_access.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view work_prefix = ".vorlo-video-cutter-";
constexpr std::size_t token_digits = 16;
// The header's length is a plain number, so a change to the prefix or the token that forgets it
// stops the build: 20 + 16 = 36.
static_assert(work_prefix.size() + token_digits == work_folder_name_length);
constexpr std::size_t longest_reason = 200;

}  // namespace

// The token is not checked: one that is not 16 digits of 0-9 and a-f makes a name that
// is_work_folder_name turns down.
std::string work_folder_name(const std::string& token) { return std::string(work_prefix) + token; }

bool is_work_folder_name(std::string_view name) {
    // The exact length is settled before the characters are looked at, so a longer name that
    // merely begins like a work folder's is refused.
    if (!name.starts_with(work_prefix) || name.size() != work_prefix.size() + token_digits) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(work_prefix.size()), name.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
    });
}

std::string in_the_way(std::string_view piece, fs::file_type type) {
    const char* kind = type == fs::file_type::directory ? "a folder"
                       : type == fs::file_type::symlink ? "a link"
                       : type == fs::file_type::fifo    ? "a pipe"
                       : type == fs::file_type::socket  ? "a socket"
                                                        : "not a file";
    return std::string(piece) + " is in the way: it is " + kind + ", not a piece";
}

void make_work_folder(const SourceFile& source, const std::string& name) {
    const fs::path work = long_path(pieces_folder(source.parts) / path_from_utf8(name));
    if (const std::error_code ec = make_folder(work)) {
        throw std::runtime_error(one_line(source.shown_name + ": cannot write the pieces into " +
                                              (source.parts.directory.empty() ? "." : source.parts.directory) +
                                              ": " + error_text(ec),
                                          longest_reason));
    }
    hide_file(work);
    // Its name on the disk before the converter writes in it: a power cut
    // would otherwise take the folder, and the pieces kept in it, away.
    if (const std::error_code ec = sync_folder(long_path(pieces_folder(source.parts)))) {
        throw std::runtime_error(one_line(source.shown_name + ": cannot write the name of its work folder to the disk: " +
                                              error_text(ec),
                                          longest_reason));
    }
}

}  // namespace vorlo
