#include "conversion/source_length.h"

#include "conversion/converter_output.h"
#include "system/child_process.h"

#include <cstdint>
#include <exception>

namespace vorlo {

// The converter given an input and no output says what the input is and
// ends at once.
std::optional<std::chrono::microseconds> source_length(const std::string& ffmpeg_path, const std::string& file_path) {
    ConverterOutput output;
    try {
        run_process({ffmpeg_path, "-hide_banner", "-nostdin", "-i", file_path},
                    [&](std::string_view chunk) { output.feed(chunk); });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    output.finish();
    if (!output.duration()) return std::nullopt;
    return std::chrono::microseconds(static_cast<std::int64_t>(*output.duration() * 1e6));
}

}  // namespace vorlo
