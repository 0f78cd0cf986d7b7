#pragma once

#include "conversion/child_process.h"
#include "conversion/run_record.h"
#include "conversion/source_path.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorlo {

// How far the converter has come with one source.
struct ConversionProgress {
    std::optional<double> duration;  // of the source in seconds; none when unknown
    std::optional<double> position;  // reached so far, in seconds of the source
};

using ProgressReader = std::function<void(const ConversionProgress&)>;

// Converts one source into 15-minute 720-line MP4 pieces beside it and
// waits for the converter, whose diagnostic output goes on to the program's
// own standard error. `on_progress` hears of every step forward, on the
// calling thread. The source's earlier pieces are set aside meanwhile, each
// noted in `record` first. A run that finishes (a piece to show for it)
// replaces those it wrote again; when anything fails, its own pieces go,
// the earlier ones come back as they were, the source is never touched, and
// an exception is thrown whose what() is one line of bounded length that
// names the file and the cause.
// With `stop`, another thread may end the conversion early: it then tidies
// up likewise and throws ConversionCancelled.
// What can be told of a source before any converter starts: that it is a
// file, that its folder takes new files, that its pieces' names and paths
// can be written. Throws std::runtime_error with a one-line reason that
// names the file. convert_to_pieces checks it too.
void require_convertible(const SourceFile& source);

void convert_to_pieces(const std::string& ffmpeg_path, const SourceFile& source, RunRecord& record,
                       const ProgressReader& on_progress = nullptr, ChildStop* stop = nullptr);

class ConversionCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vorlo
