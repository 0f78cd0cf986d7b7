/*
 * Watches the work folder while a conversion runs: look() notes the pieces that have a successor
 * and, where allowed, moves them into place. A piece is synced, measured and noted before it
 * moves, and noted_ advances only after both steps. A failed note ends the noting for good, while
 * a failed move only ends the moving.
 */
#include "closed_pieces.h"

#include "conversion/piece_length.h"
#include "conversion/settlement.h"
#include "conversion/source_path.h"
#include "system/error_text.h"
#include "system/file_access.h"
#include "system/standard_error.h"
#include "system/utf8_path.h"

#include <stdexcept>
#include <system_error>

namespace vorlo {

namespace fs = std::filesystem;

// Early placing goes on only if every piece closed so far is already in place: with 3 closed and 2
// placed it stays off.
ClosedPieces::ClosedPieces(const RecordedRun& run, RunNotes notes)
    : run_(run), notes_(notes), noted_(run.closed.size()), placing_early_(run.early && run.placed_early == noted_) {
    const SourcePath source = split_source_path(run.source_path);
    work_folder_ = long_path(pieces_folder(source) / path_from_utf8(run.work_folder));
    stem_ = source.name;
}

void ClosedPieces::look() {
    // With noted_ at 2, pieces 0 and 1 are done, and 2 counts as closed once 3 exists; the last
    // piece has no successor and is not noted here.
    while (!failed_ && file_size_of(piece(noted_ + 1))) {
        try {
            note(noted_);
            place(noted_);
            ++noted_;
        } catch (const std::exception& e) {
            failed_ = true;
            write_line_to_standard_error(std::string("vorlo-video-cutter: a whole piece could not be noted: ") +
                                         e.what());
        }
    }
}

fs::path ClosedPieces::piece(std::size_t number) const {
    return work_folder_ / path_from_utf8(piece_path({"", stem_ + ".mp4", stem_}, number));
}

void ClosedPieces::place(std::size_t number) {
    if (!placing_early_) return;
    try {
        // note() leaves this copy of the run unchanged, so it is resized here until it has an
        // entry for this piece.
        run_.closed.resize(number + 1);
        place_early(run_, notes_, number);
    } catch (const std::exception& e) {
        placing_early_ = false;
        write_line_to_standard_error(std::string("vorlo-video-cutter: ") + e.what() +
                                     "; the pieces wait for the whole file");
    }
}

void ClosedPieces::note(std::size_t number) {
    const fs::path file = piece(number);
    if (const std::error_code ec = sync_file(file))
        throw std::runtime_error(utf8_of(file.filename()) + ": " + error_text(ec));
    // Its name too: the converter made it in the work folder.
    if (const std::error_code ec = sync_folder(work_folder_))
        throw std::runtime_error(utf8_of(work_folder_.filename()) + ": " + error_text(ec));
    const auto size = file_size_of(file);
    const auto length = piece_length(file);
    if (!size || !length) throw std::runtime_error(utf8_of(file.filename()) + " is not a whole piece");
    notes_.closed(number, {*size, *length});
}

}  // namespace vorlo
