#pragma once

#include "conversion/run_record.h"
#include "conversion/settlement_files.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vorlo {

// What settling a run came to.
struct Settlement {
    bool settled = false;    // nothing is left to do: its record may go
    std::size_t placed = 0;  // pieces moved into place, numbered from 000
    // Why a finished run's pieces did not go into place; the earlier ones
    // are as they were, and the run's own wait in `kept_in`.
    std::optional<std::string> abandoned;
    // What could not go back, and where it is now: the work folder and the
    // record stay, for a later start to try again.
    std::optional<std::string> stuck;
    std::string kept_in;  // the work folder, UTF-8
    // The run was interrupted: its record stays, and so do the pieces it
    // closed, this many from 000, in its work folder, to go on from.
    bool interrupted = false;
    std::size_t closed_kept = 0;
};

// Takes a run from the state its record says to settled, whoever holds the
// record: its guard when the converter ended, the window when the guard
// ended first, the next start after a crash. The same steps from any state,
// so that a settlement stopped anywhere is taken up where it stopped:
//
//   converting  (the converter ended without finishing) the run's pieces go
//   interrupted the pieces it closed stay, as noted; the rest go, and the
//               record stays for the run to go on or be given up
//   finished    the pieces are synced and named in the record   -> placing
//   placing     the earlier pieces of their names are set aside, the
//               new ones move in, the folder is synced            -> placed
//               a step that fails                                 -> abandoned
//   placed      the set-aside pieces go                           -> settled
//   abandoned   the new pieces go back out, the earlier ones back in,
//               each only where it stands                         -> settled
//
// Nothing set aside is ever removed before the record says placed; a piece
// that cannot go back stays where it is, with the record. Throws
// std::runtime_error when the source's folder cannot be reached, and
// std::system_error when the record cannot be written.
Settlement settle_run(const RecordedRun& run, RunNotes& notes, SettlementFiles& files = system_files());

// Moves the piece `number` that the converter of `run` closed (and that is
// noted so) into place at once, where the run may place early and nothing
// stands under its name: noted before it moves. Throws std::runtime_error
// when it cannot move (the name was taken meanwhile): the run's later
// pieces then wait for it to finish, as every piece does where earlier
// ones are at stake.
void place_early(const RecordedRun& run, RunNotes& notes, std::size_t number, SettlementFiles& files = system_files());

// Where an interrupted run goes on from.
struct Resumption {
    std::size_t next_piece = 0;           // the first one the converter writes
    std::chrono::microseconds start{0};   // of the source: the closed pieces' lengths summed
};

// Readies an interrupted run, held by the caller, to go on: the closed
// pieces that are still whole in its work folder (as the record noted them,
// from 000 up to the first that is not) stay, and the rest go; all go when
// `source_changed`. The work folder is made again if it has gone. Notes
// where it goes on from before the converter starts. Throws
// std::runtime_error when the folder cannot be written, and
// std::system_error when the record cannot be.
Resumption resume_run(const RecordedRun& run, RunNotes& notes, bool source_changed,
                      SettlementFiles& files = system_files());

// The one line a person is told of a settlement, naming the file: pieces
// that could not be put in place, or one that could not go back. None when
// there is nothing to tell.
std::optional<std::string> settlement_text(const RecordedRun& run, const Settlement& settled);

}  // namespace vorlo
