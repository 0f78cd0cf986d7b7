#include "conversion/conversion_job.h"

#include "conversion/active_sources.h"
#include "conversion/child_process.h"
#include "conversion/converter_command.h"
#include "conversion/source_path.h"

#include <filesystem>
#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// A missing file or a folder needs no converter to be told apart, and the
// user gets a plainer word for it than the converter's exit status.
void require_file(const fs::path& source, const std::string& shown_name) {
    std::error_code ec;
    const auto status = fs::status(source, ec);
    if (ec) throw std::runtime_error(shown_name + ": " + ec.message());
    if (fs::is_directory(status)) {
        throw std::runtime_error(shown_name + " is a folder, not a video file");
    }
}

}  // namespace

void convert_to_pieces(const std::string& ffmpeg_path, const std::string& file_path) {
    const SourcePath source = split_source_path(file_path);
    const std::string shown_name = source.filename.empty() ? file_path : source.filename;
    const fs::path source_file = fs::path(file_path);

    require_file(source_file, shown_name);
    const SourceClaim claim(source_file);
    const ExitStatus status =
        run_process(converter_arguments(ffmpeg_path, file_path, output_pattern(source)));
    if (!status.succeeded()) {
        throw std::runtime_error(shown_name + " could not be converted (ffmpeg ended with " +
                                 status.describe() + ")");
    }
}

}  // namespace vorlo
