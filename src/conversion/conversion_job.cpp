#include "conversion/conversion_job.h"

#include "conversion/child_process.h"
#include "conversion/converter_command.h"
#include "conversion/converter_output.h"
#include "conversion/display_text.h"
#include "conversion/source_path.h"
#include "conversion/error_text.h"
#include "conversion/utf8_path.h"
#include "earlier_pieces.h"
#include "file_access.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t longest_reason = 160;
// Bytes of one file name on the file systems that people keep videos on.
constexpr std::size_t longest_file_name = 255;

// A missing file or a folder needs no converter to be told apart, and the
// user gets a plainer word for it than the converter's.
void require_file(const fs::path& source, const std::string& shown_name) {
    std::error_code ec;
    const auto status = fs::status(source, ec);
    if (ec) throw std::runtime_error(shown_name + ": " + error_text(ec));
    if (fs::is_directory(status)) {
        throw std::runtime_error(shown_name + " is a folder, not a video file");
    }
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The converter would start only to fail on its first piece; the user is
// better told which folder refused and why.
void require_writable_folder(const std::string& folder, const std::string& shown_name) {
    if (const std::error_code ec = folder_write_access(folder)) {
        throw std::runtime_error(one_line(
            shown_name + ": cannot write the pieces into " + folder + ": " + error_text(ec), longest_reason));
    }
}

// "notes.txt: Invalid data found when processing input (ffmpeg ended with
// exit status 1)": the file, the converter's own reason, how it ended.
std::string failure_description(const std::string& shown_name, const std::string& file_path,
                                const std::string& error_line, const ExitStatus& status) {
    const std::string ending = status.succeeded() ? "(ffmpeg could not finish writing the pieces)"
                                                  : "(ffmpeg ended with " + status.describe() + ")";
    if (error_line.empty()) return shown_name + " could not be converted " + ending;
    const std::string cause(cause_of(replace_all(error_line, file_path, shown_name)));
    return one_line(shown_name + ": " + cause, longest_reason) + " " + ending;
}

// A name whose pieces' names the file system cannot hold fails before the
// converter starts, with a reason that says so.
void require_piece_names_fit(const SourceFile& source) {
    const std::size_t piece_name_bytes = source.parts.name.size() + std::string_view("_part000.mp4").size();
    if (piece_name_bytes > longest_file_name) {
        throw std::runtime_error(source.shown_name + ": the name is too long for the names of its pieces (" +
                                 std::to_string(piece_name_bytes) + " bytes; at most " +
                                 std::to_string(longest_file_name) + " can be written)");
    }
}

// Success is a piece to show for it: a converter may end well having
// written nothing at all.
void require_a_piece(const SourceFile& source) {
    const auto pieces = existing_pieces(source);
    const bool written = std::any_of(pieces.begin(), pieces.end(), [](const fs::path& piece) {
        std::error_code ec;
        return fs::file_size(piece, ec) > 0 && !ec;
    });
    if (!written) throw std::runtime_error(source.shown_name + ": the converter wrote no piece");
}

}  // namespace

void convert_to_pieces(const std::string& ffmpeg_path, const SourceFile& source, RunRecord& record,
                       const ProgressReader& on_progress, ChildStop* stop) {
    require_file(path_from_utf8(source.path), source.shown_name);
    require_writable_folder(source.parts.directory.empty() ? "." : source.parts.directory, source.shown_name);
    require_piece_names_fit(source);

    ConverterOutput output;
    const auto forward_and_read = [&](std::string_view chunk) {
        std::fwrite(chunk.data(), 1, chunk.size(), stderr);
        if (output.feed(chunk) && on_progress) on_progress({output.duration(), output.position()});
    };
    EarlierPieces earlier(source, record);  // put back on any way out but keep_new
    record.note_converter_started();
    const ExitStatus status = run_process(converter_arguments(ffmpeg_path, source.path, source.output_pattern),
                                          forward_and_read, stop, record.handle_for_converter());
    output.finish();
    if (stop && stop->requested()) throw ConversionCancelled(source.shown_name);
    if (!status.succeeded() || output.output_failed()) {
        throw std::runtime_error(failure_description(source.shown_name, source.path, output.error_line(), status));
    }
    require_a_piece(source);
    earlier.keep_new();
}

}  // namespace vorlo
