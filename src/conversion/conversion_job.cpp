#include "conversion/conversion_job.h"

#include "conversion/active_sources.h"
#include "conversion/child_process.h"
#include "conversion/converter_command.h"
#include "conversion/converter_output.h"
#include "conversion/source_path.h"
#include "file_access.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t longest_reason = 160;

// A missing file or a folder needs no converter to be told apart, and the
// user gets a plainer word for it than the converter's.
void require_file(const fs::path& source, const std::string& shown_name) {
    std::error_code ec;
    const auto status = fs::status(source, ec);
    if (ec) throw std::runtime_error(shown_name + ": " + ec.message());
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

std::string shortened(std::string text) {
    if (text.size() <= longest_reason) return text;
    // Cut where a character starts, never inside a UTF-8 sequence.
    std::size_t end = longest_reason;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text + "…";
}

std::string one_line(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return text;
}

// The converter would start only to fail on its first piece; the user is
// better told which folder refused and why.
void require_writable_folder(const std::string& folder, const std::string& shown_name) {
    if (const std::error_code ec = folder_write_access(folder)) {
        throw std::runtime_error(
            one_line(shortened(shown_name + ": cannot write the pieces into " + folder + ": " + ec.message())));
    }
}

// "notes.txt: Invalid data found when processing input (ffmpeg ended with
// exit status 1)": the file, the converter's own reason, how it ended.
std::string failure_description(const std::string& shown_name, const std::string& file_path,
                                const std::string& error_line, const ExitStatus& status) {
    const std::string ending = "(ffmpeg ended with " + status.describe() + ")";
    if (error_line.empty()) return one_line(shown_name + " could not be converted " + ending);
    const std::string cause(cause_of(replace_all(error_line, file_path, shown_name)));
    return one_line(shortened(shown_name + ": " + cause) + " " + ending);
}

}  // namespace

void convert_to_pieces(const std::string& ffmpeg_path, const std::string& file_path,
                       const ProgressReader& on_progress) {
    const SourcePath source = split_source_path(file_path);
    const std::string shown_name = source.filename.empty() ? file_path : source.filename;
    const fs::path source_file = fs::path(file_path);

    require_file(source_file, shown_name);
    require_writable_folder(source.directory.empty() ? "." : source.directory, shown_name);
    const SourceClaim claim(source_file);

    ConverterOutput output;
    const auto forward_and_read = [&](std::string_view chunk) {
        std::fwrite(chunk.data(), 1, chunk.size(), stderr);
        if (output.feed(chunk) && on_progress) on_progress({output.duration(), output.position()});
    };
    const ExitStatus status =
        run_process(converter_arguments(ffmpeg_path, file_path, output_pattern(source)), forward_and_read);
    output.finish();
    if (!status.succeeded()) {
        throw std::runtime_error(failure_description(shown_name, file_path, output.error_line(), status));
    }
}

}  // namespace vorlo
