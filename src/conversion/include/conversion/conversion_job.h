#pragma once

#include "system/child_process.h"
#include "conversion/run_record.h"
#include "conversion/source_path.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorlo {

// How far the converter has come with one source.
struct ConversionProgress {
    std::optional<double> duration;  // of the source in seconds; none when unknown
    std::optional<double> position;  // reached so far, in seconds of the source
    double started_at = 0;           // where this conversion began: past the pieces a resumed run kept
    std::size_t pieces_ready = 0;    // in place already, where they move as they are done
};

using ProgressReader = std::function<void(const ConversionProgress&)>;

// The programs a conversion runs: the converter, and the program's own
// guard that starts it and settles the run however the window ends.
struct Converter {
    std::string ffmpeg_path;
    std::string guard_path;
};

// What can be told of a source before any converter starts: that it is a
// file, that its folder takes new files, that its pieces' names and paths
// can be written. Throws std::runtime_error with a one-line reason that
// names the file. convert_to_pieces checks it too.
void require_convertible(const SourceFile& source);

// Converts one source into 15-minute 720-line MP4 pieces beside it and
// waits for the converter, whose diagnostic output goes on to the program's
// own standard error. `on_progress` hears of every step forward, on the
// calling thread. The converter writes into a hidden folder of the run's
// own (noted in `record` first); a run that finishes moves its pieces into
// place, replacing those of the same names. A run that does not finish
// leaves the earlier pieces as they were and none of its own, the source is
// never touched, and an exception is thrown whose what() is one line of
// bounded length that names the file and the cause.
// A run that is stopped or killed rather than failing (a logout, a kill of
// its guard or converter, a power cut) is interrupted instead: the pieces
// its converter closed stay in its work folder and its record is left for
// a later start, which may go on with it. `record` may be that of such a
// run (RunRecords::Look::resume): the conversion then goes on from its last
// whole piece, or from the start where the source changed since.
// With `stop`, another thread may end the conversion early: it then throws
// ConversionCancelled, having tidied up as above when `stop` says to keep
// what was done, or as a run that did not finish otherwise. Returns how
// many pieces it wrote, numbered from 000.
class ConversionStop {
public:
    ChildStop child;
    // The program ends (a logout, a shutdown): what was done stays, to go
    // on from. Otherwise somebody gave the conversion up (Cancel).
    std::atomic<bool> keep = false;

    // Cancel: the run's record says so before its guard is asked to end,
    // so that the guard gives the run up itself rather than keeping it as
    // interrupted, and no later start offers it to go on with should the
    // window go first.
    void give_up();
    // The record of the conversion that runs now, or none.
    void attach(RunRecord* record);

private:
    std::mutex mutex_;
    RunRecord* record_ = nullptr;
    bool given_up_ = false;
};
std::size_t convert_to_pieces(const Converter& converter, const SourceFile& source, RunRecord& record,
                              const ProgressReader& on_progress = nullptr, ConversionStop* stop = nullptr);

class ConversionCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The run was interrupted by another hand than the caller's (its guard or
// converter killed, a logout that reached them first): what() says so in
// one line, and the run is kept for a later start to go on with.
class ConversionInterrupted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vorlo
