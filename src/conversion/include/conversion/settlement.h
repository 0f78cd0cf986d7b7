#pragma once

#include "conversion/run_record.h"
#include "conversion/settlement_files.h"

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
};

// Takes a run from the state its record says to settled, whoever holds the
// record: its guard when the converter ended, the window when the guard
// ended first, the next start after a crash. The same steps from any state,
// so that a settlement stopped anywhere is taken up where it stopped:
//
//   converting  (the converter ended without finishing) the run's pieces go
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

// The one line a person is told of a settlement, naming the file: pieces
// that could not be put in place, or one that could not go back. None when
// there is nothing to tell.
std::optional<std::string> settlement_text(const RecordedRun& run, const Settlement& settled);

}  // namespace vorlo
