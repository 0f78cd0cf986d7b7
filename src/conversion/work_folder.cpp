#include "work_folder.h"

#include "conversion/display_text.h"
#include "system/error_text.h"
#include "system/utf8_path.h"
#include "system/file_access.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view work_prefix = ".vorlo-video-cutter-";
constexpr std::size_t token_digits = 16;
static_assert(work_prefix.size() + token_digits == work_folder_name_length);
constexpr std::size_t longest_reason = 200;

bool is_missing(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

// Where the earlier pieces wait while the new ones move into place.
const fs::path set_aside_folder = "earlier";

// Whether `path` is a folder itself, not a link to one elsewhere, which a
// record might name: the program only ever makes folders.
bool is_own_kind_of_folder(const fs::path& path) {
    std::error_code ec;
    return entry_type(path, ec) != fs::file_type::symlink;
}

// The source's pieces in `folder`, by name, in order; `ec` says why the
// folder could not be read (a missing one has none). Anything else there is
// not this run's and is left alone: other names, links, a folder that is a
// link.
std::vector<std::string> pieces_in(const fs::path& folder, const SourcePath& source, std::error_code& ec) {
    std::vector<std::string> pieces;
    if (!is_own_kind_of_folder(folder)) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return pieces;
    }
    for (const auto& [name, type] : folder_entries(folder, ec)) {
        if (is_piece_name(source, name) && type == fs::file_type::regular) pieces.push_back(name);
    }
    if (is_missing(ec)) ec.clear();
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

// The same where nothing depends on seeing them all: what cannot be read
// stays, and is said.
std::vector<std::string> pieces_in(const fs::path& folder, const SourcePath& source) {
    std::error_code ec;
    std::vector<std::string> pieces = pieces_in(folder, source, ec);
    if (ec)
        std::fprintf(stderr, "vorlo-video-cutter: cannot read %s: %s\n", utf8_of(folder).c_str(),
                     error_text(ec).c_str());
    return pieces;
}

// Removes what the program made in the work folder, and the folder once it
// is empty; a file that is not ours stays, and with it the folder.
void remove_work(const fs::path& work, const SourcePath& source) {
    for (const std::string& piece : pieces_in(work / set_aside_folder, source)) {
        const fs::path earlier = work / set_aside_folder / path_from_utf8(piece);
        // A read-only replaced piece is made writable rather than left behind.
        if (remove_entry(earlier)) {
            make_writable(earlier);
            remove_entry(earlier);
        }
    }
    remove_entry(work / set_aside_folder);
    for (const std::string& piece : pieces_in(work, source)) remove_entry(work / path_from_utf8(piece));
    remove_entry(work);
}

// Earlier pieces set aside by a move into place that was not completed come
// back over whatever the run put under their names.
void put_back_earlier(const fs::path& folder, const fs::path& work, const SourcePath& source) {
    for (const std::string& piece : pieces_in(work / set_aside_folder, source)) {
        if (const std::error_code ec =
                move_file(work / set_aside_folder / path_from_utf8(piece), folder / path_from_utf8(piece))) {
            std::fprintf(stderr, "vorlo-video-cutter: cannot put back the earlier piece %s: %s\n", piece.c_str(),
                         error_text(ec).c_str());
        }
    }
}

// The folder's names on the disk before the record says the run is settled:
// after a power cut or a stick pulled out, the folder holds what the record
// says, and no hidden folder comes back without a record to settle it.
void sync_names_in(const fs::path& folder) {
    if (const std::error_code ec = sync_folder(folder)) {
        std::fprintf(stderr, "vorlo-video-cutter: cannot write the names in %s to the disk: %s\n",
                     utf8_of(folder).c_str(), error_text(ec).c_str());
    }
}

class MoveIntoPlace {
public:
    MoveIntoPlace(fs::path folder, fs::path work, const SourcePath& source)
        : folder_(std::move(folder)), work_(std::move(work)), source_(source) {}

    // Every step but the last can be undone: the earlier pieces of the new
    // ones' names are set aside first, then the new ones move in.
    Settlement run() {
        std::error_code ec;
        pieces_ = pieces_in(work_, source_, ec);
        if (ec) return undo("cannot read the folder of its pieces: " + error_text(ec));
        for (const std::string& piece : pieces_) {
            // On the disk before its name stands for it, should the power go.
            if ((ec = sync_file(work_ / path_from_utf8(piece)))) return undo(piece, ec);
        }
        // There already when an earlier attempt was cut short.
        ec = make_folder(work_ / set_aside_folder);
        if (ec && ec != std::errc::file_exists) return undo("cannot set the earlier pieces aside: " + error_text(ec));
        for (const std::string& piece : pieces_) {
            ec = move_file(folder_ / path_from_utf8(piece), work_ / set_aside_folder / path_from_utf8(piece));
            if (ec && !is_missing(ec)) return undo(piece, ec);
        }
        for (const std::string& piece : pieces_) {
            if ((ec = move_file(work_ / path_from_utf8(piece), folder_ / path_from_utf8(piece))))
                return undo(piece, ec);
            placed_.push_back(piece);
        }
        // The new pieces stand under their names on the disk before the
        // earlier ones are removed.
        if ((ec = sync_folder(folder_))) return undo("cannot write the pieces' names to the disk: " + error_text(ec));
        remove_work(work_, source_);
        sync_names_in(folder_);
        return {std::nullopt, placed_.size()};
    }

private:
    Settlement undo(const std::string& piece, const std::error_code& ec) {
        return undo("cannot put the piece " + piece + " in place: " + error_text(ec));
    }
    Settlement undo(const std::string& reason) {
        for (const std::string& placed : placed_) {
            move_file(folder_ / path_from_utf8(placed), work_ / path_from_utf8(placed));
        }
        put_back_earlier(folder_, work_, source_);
        remove_work(work_, source_);
        sync_names_in(folder_);
        return {one_line(reason, longest_reason)};
    }

    const fs::path folder_;
    const fs::path work_;
    const SourcePath& source_;
    std::vector<std::string> pieces_;
    std::vector<std::string> placed_;
};

}  // namespace

std::string work_folder_name(const std::string& token) { return std::string(work_prefix) + token; }

bool is_work_folder_name(std::string_view name) {
    if (!name.starts_with(work_prefix) || name.size() != work_prefix.size() + token_digits) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(work_prefix.size()), name.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
    });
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
}

Settlement settle_run(const RecordedRun& run) {
    if (run.work_folder.empty() && run.set_aside.empty()) return {};  // it ended before it wrote anything
    const SourceFile source = parse_source_file(run.source_path);
    const fs::path folder = long_path(pieces_folder(source.parts));
    std::error_code ec;
    if (entry_type(folder, ec, true) != fs::file_type::directory) {
        throw std::runtime_error("the folder of " + source.shown_name + " cannot be reached now" +
                                 (ec ? ": " + error_text(ec) : std::string()));
    }
    // A run of version 0.2.0, whose converter's ending nobody knows: the
    // earlier pieces come back over what it wrote under their names.
    for (const RecordedRun::SetAside& piece : run.set_aside) {
        const std::error_code moved =
            move_file(folder / path_from_utf8(piece.kept), folder / path_from_utf8(piece.piece));
        if (moved && !is_missing(moved))
            throw std::runtime_error("cannot put back " + piece.piece + ": " + error_text(moved));
    }
    if (run.work_folder.empty()) return {};
    const fs::path work = folder / path_from_utf8(run.work_folder);
    if (!is_own_kind_of_folder(work)) return {"its work folder is a link, which the program never makes"};
    if (run.finished && !run.abandoned) return MoveIntoPlace(folder, work, source.parts).run();
    put_back_earlier(folder, work, source.parts);
    remove_work(work, source.parts);
    sync_names_in(folder);
    return {};
}

}  // namespace vorlo
