// Settling a run: one state machine for its guard, the window and the next
// start. Each state is written to the run's record, and synced, before the
// step that it allows; every file call goes through SettlementFiles.

#include "conversion/settlement.h"

#include "conversion/display_text.h"
#include "conversion/source_path.h"
#include "system/error_text.h"
#include "system/file_access.h"
#include "system/utf8_path.h"
#include "work_folder.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <vector>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t longest_reason = 200;

// Where the earlier pieces wait while the new ones move into place.
const fs::path set_aside_folder = "earlier";

bool is_missing(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

void say(const std::string& line) { std::fprintf(stderr, "vorlo-video-cutter: %s\n", line.c_str()); }

std::string work_folder_as_shown(const SourcePath& source, const std::string& work_folder) {
    return join_path(source.directory.empty() ? "." : source.directory, work_folder);
}

class Settler {
public:
    Settler(const RecordedRun& run, RunNotes& notes, SettlementFiles& files, fs::path folder, SourcePath source)
        : run_(run),
          notes_(notes),
          files_(files),
          folder_(std::move(folder)),
          work_(folder_ / path_from_utf8(run.work_folder)),
          aside_(work_ / set_aside_folder),
          source_(std::move(source)),
          shown_work_(work_folder_as_shown(source_, run.work_folder)),
          shown_aside_(join_path(shown_work_, utf8_of(set_aside_folder))) {}

    Settlement run() {
        std::error_code ec;
        // The program never makes a link: one here was put by another hand.
        if (files_.type_of(work_, ec) == fs::file_type::symlink) {
            return settled_as_it_is("its work folder is a link, which the program never makes");
        }
        pieces_ = run_.placing.value_or(std::vector<std::string>{});
        switch (state_of(run_)) {
            case RunState::converting: return discard();
            case RunState::interrupted: return keep_closed();
            case RunState::finished: return place();
            case RunState::placing: return move_in();
            case RunState::placed: return clear_up(*run_.placed);
            case RunState::abandoned: return undo(*run_.abandoned);
            case RunState::settled: break;
        }
        return settled_before(run_, shown_work_);
    }

    // A closed piece into place while the converter goes on: see place_early.
    void move_early(std::size_t number) {
        const fs::path name = path_from_utf8(piece_name(number));
        notes_.placing_early(number);
        if (std::error_code ec = files_.rename_to_free_name(work_ / name, folder_ / name))
            throw std::runtime_error("cannot put " + piece_name(number) + " in place now: " + error_text(ec));
        if (std::error_code ec = files_.sync(folder_, true))
            throw std::runtime_error("cannot write the name of " + piece_name(number) + " to the disk: " + error_text(ec));
    }

    // interrupted -> ready to go on: see resume_run.
    Resumption resume(bool source_changed) {
        std::error_code ec = files_.make_folder(work_);
        if (!ec) hide_file(work_);  // it had gone
        if (ec && ec != std::errc::file_exists)
            throw std::runtime_error("cannot write the pieces into " + folder_as_shown() + ": " + error_text(ec));
        const std::size_t whole = source_changed ? 0 : whole_closed_pieces();
        if (!remove_pieces_from(whole))
            throw std::runtime_error("cannot clear " + shown_work_ + " to go on");
        notes_.resumed(whole);
        return Resumption{whole, closed_length(run_, whole)};
    }

    // What a settlement that ended before came to, as its record says.
    static Settlement settled_before(const RecordedRun& run, std::string work) {
        Settlement settled{true, run.placed.value_or(0), std::nullopt, std::nullopt, std::move(work)};
        if (run.finished) settled.abandoned = run.abandoned;
        return settled;
    }

private:
    std::string folder_as_shown() const { return source_.directory.empty() ? "." : source_.directory; }
    Settlement kept() const { return Settlement{false, 0, std::nullopt, std::nullopt, shown_work_}; }

    Settlement settled_as_it_is(const std::string& reason) {
        notes_.abandoned(reason);
        notes_.settled();
        Settlement settled = kept();
        settled.settled = true;
        settled.abandoned = reason;
        return settled;
    }

    // Whether something stands at `path`; `ec` says why that cannot be
    // told, and then nothing is done by a guess.
    bool stands(const fs::path& path, std::error_code& ec) {
        ec.clear();
        files_.type_of(path, ec);
        if (!is_missing(ec)) return !ec;
        ec.clear();
        return false;
    }
    std::string cannot_look_at(const fs::path& path, const std::error_code& ec) {
        return "cannot look at " + utf8_of(path) + ": " + error_text(ec);
    }

    // The source's pieces in `folder`, by name, in order. Anything else
    // there is not this run's and is left alone.
    std::vector<std::string> pieces_in(const fs::path& folder, std::error_code& ec) {
        std::vector<std::string> pieces;
        // The program never makes a link: one in its folder's place is
        // another's, and what it leads to is not looked at.
        if (files_.type_of(folder, ec) == fs::file_type::symlink) {
            say(utf8_of(folder) + " is a link, which the program never makes: what it leads to is left alone");
            return pieces;
        }
        ec.clear();
        for (const auto& [name, type] : files_.list(folder, ec)) {
            if (is_piece_name(source_, name) && type == fs::file_type::regular) pieces.push_back(name);
        }
        if (is_missing(ec)) ec.clear();
        std::sort(pieces.begin(), pieces.end());
        return pieces;
    }

    // finished -> placing: the pieces on the disk, every name they take
    // free or a piece's, the folder for the earlier ones made.
    Settlement place() {
        std::error_code ec;
        pieces_ = pieces_in(work_, ec);
        if (ec) return abandon("cannot read the folder of its pieces: " + error_text(ec));
        for (const std::string& piece : pieces_) {
            // On the disk before its name stands for it, should the power go.
            if ((ec = files_.sync(work_ / path_from_utf8(piece), false)))
                return abandon("cannot write the piece " + piece + " to the disk: " + error_text(ec));
        }
        // Those that moved into place as they closed are the run's too.
        for (std::size_t n = 0; n < run_.placed_early; ++n) {
            if (std::find(pieces_.begin(), pieces_.end(), piece_name(n)) == pieces_.end()) pieces_.push_back(piece_name(n));
        }
        std::sort(pieces_.begin(), pieces_.end());
        for (const std::string& piece : pieces_) {
            if (auto in_the_way = what_is_in_the_way(piece)) return abandon(*in_the_way);
        }
        ec = files_.make_folder(aside_);
        if (ec && ec != std::errc::file_exists) return abandon("cannot set the earlier pieces aside: " + error_text(ec));
        notes_.placing(pieces_);
        return move_in();
    }

    // Only a piece is ever set aside: a folder, a link or a pipe under a
    // piece's name is somebody's, and stays where it is.
    std::optional<std::string> what_is_in_the_way(const std::string& piece) {
        std::error_code ec;
        const fs::file_type type = files_.type_of(folder_ / path_from_utf8(piece), ec);
        if (is_missing(ec) || (!ec && type == fs::file_type::regular)) return std::nullopt;
        if (ec) return "cannot look at " + piece + ": " + error_text(ec);
        return in_the_way(piece, type);
    }

    // placing -> placed. Taken up where it stopped: a piece no longer in
    // the work folder has moved in, an earlier one in `earlier/` was set
    // aside.
    Settlement move_in() {
        std::error_code ec;
        for (const std::string& piece : pieces_) {
            const fs::path name = path_from_utf8(piece);
            const bool to_move = stands(work_ / name, ec);
            if (ec) return abandon(cannot_look_at(work_ / name, ec));
            const bool set_aside = to_move && stands(aside_ / name, ec);
            if (ec) return abandon(cannot_look_at(aside_ / name, ec));
            if (!to_move || set_aside) continue;
            if (auto in_the_way = what_is_in_the_way(piece)) return abandon(*in_the_way);
            ec = files_.rename(folder_ / name, aside_ / name);
            if (ec && !is_missing(ec))
                return abandon("cannot set the earlier piece " + piece + " aside: " + error_text(ec));
        }
        for (const std::string& piece : pieces_) {
            const fs::path name = path_from_utf8(piece);
            const bool to_move = stands(work_ / name, ec);
            if (ec) return abandon(cannot_look_at(work_ / name, ec));
            if (!to_move) continue;
            if ((ec = files_.rename(work_ / name, folder_ / name)))
                return abandon("cannot put the piece " + piece + " in place: " + error_text(ec));
        }
        // The new pieces stand under their names on the disk before the
        // record lets the earlier ones go.
        if ((ec = files_.sync(folder_, true)))
            return abandon("cannot write the pieces' names to the disk: " + error_text(ec));
        notes_.placed(pieces_.size());
        return clear_up(pieces_.size());
    }

    Settlement abandon(const std::string& why) {
        const std::string reason = one_line(why, longest_reason);
        notes_.abandoned(reason);
        return undo(reason);
    }

    // abandoned -> settled: each new piece that moved in goes back out, each
    // earlier one comes back, each only where nothing stands in its way; a
    // piece that cannot keeps the rest where it is.
    Settlement undo(const std::string& reason) {
        Settlement result = put_back(reason);
        if (result.stuck || !remove_folder(aside_)) return result;
        notes_.settled();
        result.settled = true;
        return result;
    }

    Settlement put_back(const std::string& reason) {
        Settlement result = kept();
        result.abandoned = reason;
        std::error_code ec;
        std::vector<std::string> earlier = pieces_in(aside_, ec);
        if (ec) {
            result.stuck = "cannot read " + shown_aside_ + ", where its earlier pieces wait: " + error_text(ec);
            return result;
        }
        for (const std::string& piece : pieces_) {
            const fs::path name = path_from_utf8(piece);
            const bool in_work = stands(work_ / name, ec);
            const bool in_place = !ec && !in_work && stands(folder_ / name, ec);
            if (!ec && in_place) ec = files_.rename(folder_ / name, work_ / name);
            if (ec) {
                // The earlier piece would go over the new one, or over what cannot be told.
                result.stuck = "the new piece " + piece + " could not be taken back out of its place: " +
                               error_text(ec) + "; the earlier one is kept in " + shown_aside_;
                std::erase(earlier, piece);
            }
        }
        for (const std::string& piece : earlier) {
            const fs::path name = path_from_utf8(piece);
            if ((ec = files_.rename(aside_ / name, folder_ / name))) {
                result.stuck = "the earlier piece " + piece + " could not be put back: " + error_text(ec) +
                               "; it is kept in " + shown_aside_;
            }
        }
        if ((ec = files_.sync(folder_, true)) && !result.stuck) {
            result.stuck = "the names in " + folder_as_shown() + " could not be written to the disk: " + error_text(ec);
        }
        return result;
    }

    // placed -> settled: the earlier pieces that were replaced go, then the
    // work folder. What cannot go now stays with the record, for a later
    // start.
    Settlement clear_up(std::size_t placed) {
        Settlement result = kept();
        result.placed = placed;
        const bool removed =
            remove_pieces(aside_) && remove_pieces(work_) && remove_folder(aside_) && remove_folder(work_);
        if (!names_on_disk() || !removed) return result;
        notes_.settled();
        result.settled = true;
        return result;
    }

    // interrupted: the pieces it closed stay, as they are, to go on from;
    // the one the converter was writing goes, and so does a closed one that
    // is no longer as noted, with all after it. The record stays.
    Settlement keep_closed() {
        Settlement result = kept();
        const std::size_t whole = whole_closed_pieces();
        if (!remove_pieces_from(whole) || !names_on_disk()) return result;
        result.interrupted = true;
        result.closed_kept = whole;
        return result;
    }

    // How many of the closed pieces, from 000, stand in the work folder as
    // they were noted: the first one torn, changed or gone ends them.
    std::size_t whole_closed_pieces() {
        std::size_t whole = 0;
        for (; whole < run_.closed.size(); ++whole) {
            std::error_code ec;
            auto size = files_.size_of(work_ / path_from_utf8(piece_name(whole)), ec);
            if (ec && whole < run_.placed_early) size = files_.size_of(folder_ / path_from_utf8(piece_name(whole)), ec);
            if (ec || size != run_.closed[whole].size) break;
        }
        return whole;
    }

    std::string piece_name(std::size_t number) const {
        return piece_path({"", source_.name + ".mp4", source_.name}, number);
    }

    // Removes the work folder's pieces from number `first` on.
    bool remove_pieces_from(std::size_t first) {
        std::error_code ec;
        std::vector<std::string> pieces = pieces_in(work_, ec);
        if (ec) {
            say("cannot read " + utf8_of(work_) + ": " + error_text(ec));
            return false;
        }
        bool removed = remove_placed_early_from(first);
        std::set<std::string> kept;
        for (std::size_t n = 0; n < first; ++n) kept.insert(piece_name(n));
        for (const std::string& piece : pieces) {
            if (kept.contains(piece)) continue;
            if (const std::error_code failed = files_.remove(work_ / path_from_utf8(piece)); failed && !is_missing(failed)) {
                say("cannot remove " + utf8_of(work_ / path_from_utf8(piece)) + ": " + error_text(failed));
                removed = false;
            }
        }
        return removed;
    }

    // The pieces that moved into place as they closed, from number `first`
    // on, where they stand as noted: a file of another size there is not
    // the run's, and stays.
    bool remove_placed_early_from(std::size_t first) {
        bool removed = true;
        for (std::size_t n = first; n < run_.placed_early; ++n) {
            const fs::path piece = folder_ / path_from_utf8(piece_name(n));
            std::error_code ec;
            if (files_.size_of(piece, ec) != run_.closed[n].size || ec) continue;
            if (const std::error_code failed = files_.remove(piece); failed && !is_missing(failed)) {
                say("cannot remove " + utf8_of(piece) + ": " + error_text(failed));
                removed = false;
            }
        }
        return removed;
    }

    // converting -> settled: a run that did not finish leaves none of its
    // own pieces, and whatever an earlier settlement set aside comes back.
    Settlement discard() {
        Settlement result = put_back("it did not finish");
        result.abandoned.reset();
        if (result.stuck || !remove_folder(aside_) || !remove_placed_early_from(0) || !remove_pieces(work_) ||
            !remove_folder(work_) || !names_on_disk()) {
            return result;
        }
        notes_.settled();
        result.settled = true;
        return result;
    }

    // The folder's names on the disk before the record says settled, so
    // that no hidden folder comes back after a power cut without a record.
    bool names_on_disk() {
        const std::error_code ec = files_.sync(folder_, true);
        if (ec) say("cannot write the names in " + utf8_of(folder_) + " to the disk: " + error_text(ec));
        return !ec;
    }

    bool remove_pieces(const fs::path& folder) {
        std::error_code ec;
        bool removed = true;
        for (const std::string& piece : pieces_in(folder, ec)) {
            if (const std::error_code failed = files_.remove(folder / path_from_utf8(piece)); failed && !is_missing(failed)) {
                say("cannot remove " + utf8_of(folder / path_from_utf8(piece)) + ": " + error_text(failed));
                removed = false;
            }
        }
        if (ec) say("cannot read " + utf8_of(folder) + ": " + error_text(ec));
        return removed && !ec;
    }

    // Only an empty folder goes: what is not the program's keeps its folder.
    // False where the folder stays for a later start to remove.
    bool remove_folder(const fs::path& folder) {
        const std::error_code ec = files_.remove(folder);
        if (!ec || is_missing(ec) || ec == std::errc::directory_not_empty) return true;
        say("cannot remove " + utf8_of(folder) + ": " + error_text(ec));
        return false;
    }

    const RecordedRun& run_;
    RunNotes& notes_;
    SettlementFiles& files_;
    const fs::path folder_;
    const fs::path work_;
    const fs::path aside_;
    const SourcePath source_;
    // Where the user finds them, spelled as the source's folder is.
    const std::string shown_work_;
    const std::string shown_aside_;
    std::vector<std::string> pieces_;  // the run's own, by name, from 000 on
};

}  // namespace

void place_early(const RecordedRun& run, RunNotes& notes, std::size_t number, SettlementFiles& files) {
    const SourceFile source = parse_source_file(run.source_path);
    Settler(run, notes, files, long_path(pieces_folder(source.parts)), source.parts).move_early(number);
}

Resumption resume_run(const RecordedRun& run, RunNotes& notes, bool source_changed, SettlementFiles& files) {
    const SourceFile source = parse_source_file(run.source_path);
    const fs::path folder = long_path(pieces_folder(source.parts));
    return Settler(run, notes, files, folder, source.parts).resume(source_changed);
}

Settlement settle_run(const RecordedRun& run, RunNotes& notes, SettlementFiles& files) {
    if (run.work_folder.empty() && run.set_aside.empty()) {  // it ended before it wrote anything
        if (!run.settled) notes.settled();
        return Settlement{true, 0, std::nullopt, std::nullopt, {}};
    }
    const SourceFile source = parse_source_file(run.source_path);
    const fs::path folder = long_path(pieces_folder(source.parts));
    // Nothing is left to do, wherever its folder is now.
    if (run.settled) return Settler::settled_before(run, work_folder_as_shown(source.parts, run.work_folder));
    std::error_code ec;
    if (entry_type(folder, ec, true) != fs::file_type::directory) {
        throw std::runtime_error("the folder of " + source.shown_name + " cannot be reached now" +
                                 (ec ? ": " + error_text(ec) : std::string()));
    }
    // A run of version 0.2.0, whose converter's ending nobody knows: the
    // earlier pieces come back over what it wrote under their names.
    for (const RecordedRun::SetAside& piece : run.set_aside) {
        const std::error_code moved =
            files.rename(folder / path_from_utf8(piece.kept), folder / path_from_utf8(piece.piece));
        if (moved && !is_missing(moved))
            throw std::runtime_error("cannot put back " + piece.piece + ": " + error_text(moved));
    }
    if (run.work_folder.empty()) {
        notes.settled();
        return Settlement{true, 0, std::nullopt, std::nullopt, {}};
    }
    return Settler(run, notes, files, folder, source.parts).run();
}

std::optional<std::string> settlement_text(const RecordedRun& run, const Settlement& settled) {
    const std::string name = parse_source_file(run.source_path).shown_name;
    if (settled.stuck) return name + ": " + *settled.stuck;
    if (settled.abandoned)
        return name + ": its pieces could not be put in place: " + *settled.abandoned + "; they are kept in " +
               settled.kept_in;
    return std::nullopt;
}

}  // namespace vorlo
