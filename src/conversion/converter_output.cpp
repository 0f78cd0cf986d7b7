#include "conversion/converter_output.h"

#include "conversion/longest_length.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace vorlo {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The value after `key` up to the next space or comma.
std::optional<std::string_view> field(std::string_view line, std::string_view key) {
    const auto at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view value = trim(line.substr(at + key.size()));
    return value.substr(0, value.find_first_of(" ,"));
}

bool contains_word_of_failure(std::string_view line) {
    static constexpr std::array words = {"error",  "invalid", "fail",    "denied",      "no such", "not ",
                                         "unable", "cannot",  "unknown", "unsupported", "corrupt", "could not"};
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return lower.find(word) != std::string::npos; });
}

// "[segment @ 0x55d0c8] Failed to open" names an internal component first;
// the user needs only what follows.
std::string_view without_component(std::string_view line) {
    if (line.empty() || line.front() != '[') return line;
    const auto end = line.find("] ");
    return end == std::string_view::npos ? line : trim(line.substr(end + 2));
}

// Lines about the converter's own workings that a failure brings along:
// its threads winding down and the closing statistics ("... muxing
// overhead: unknown"). They never say why.
bool is_internal(std::string_view line) {
    static constexpr std::array markers = {"Terminating thread with return code", "Task finished with error code",
                                           "muxing overhead", "Conversion failed!"};
    return std::any_of(markers.begin(), markers.end(),
                       [&](const char* marker) { return line.find(marker) != std::string_view::npos; });
}

// "video:12kB audio:181kB subtitle:0kB other streams:0kB global
// headers:0kB muxing overhead: unknown" (KiB, after the output's component,
// from 7.1 on).
bool is_statistics(std::string_view line) {
    return line.starts_with("video:") && line.find(" audio:") != std::string_view::npos &&
           line.find("muxing overhead") != std::string_view::npos;
}

// A line that says why the conversion failed, as opposed to progress,
// stream details (indented), internal lines and lines that only introduce
// a reason that never came ("... -- ").
bool is_reason(std::string_view raw, std::string_view line) {
    if (line.empty() || std::isspace(static_cast<unsigned char>(raw.front()))) return false;
    // The guard's own lines, in the same stream: what it says of the run
    // the window reads from the run's record.
    if (line.starts_with("vorlo-video-cutter: ")) return false;
    if (is_internal(line) || line.ends_with("--") || line.ends_with(":")) return false;
    return contains_word_of_failure(line);
}

}  // namespace

std::string_view cause_of(std::string_view error_line) {
    const auto colon = error_line.rfind(": ");
    return colon == std::string_view::npos ? error_line : trim(error_line.substr(colon + 2));
}

std::optional<double> parse_clock_time(std::string_view text) {
    double seconds = 0;
    for (int part = 0; part < 3; ++part) {
        const auto colon = part < 2 ? text.find(':') : text.size();
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view digits = text.substr(0, colon);
        double value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        const bool plain_number = !digits.empty() && std::isdigit(static_cast<unsigned char>(digits.front()));
        if (!plain_number || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        seconds = seconds * 60 + value;
        text.remove_prefix(std::min(colon + 1, text.size()));
    }
    if (seconds > static_cast<double>(longest_length.count())) return std::nullopt;
    return seconds;
}

bool ConverterOutput::feed(std::string_view chunk) {
    bool changed = false;
    for (char c : chunk) {
        if (c == '\n' || c == '\r') {
            changed |= take_line(partial_);
            partial_.clear();
        } else if (partial_.size() < longest_line) {
            partial_ += c;  // the rest of an endless line is forwarded, not kept
        }
    }
    return changed;
}

void ConverterOutput::finish() {
    take_line(partial_);
    partial_.clear();
}

bool ConverterOutput::take_line(std::string_view raw) {
    const std::string_view line = trim(raw);
    if (!duration_seen_ && line.starts_with("Duration:")) {
        duration_seen_ = true;  // the first input's; later ones describe other inputs
        duration_ = parse_clock_time(field(line, "Duration:").value_or(""));
        return duration_.has_value();
    }
    if (const auto time = field(line, "time="); time && line.find("bitrate=") != std::string_view::npos) {
        const auto position = parse_clock_time(*time);
        if (!position || position == position_) return false;
        position_ = position;
        return true;
    }
    if (is_statistics(without_component(line))) {
        statistics_seen_ = true;
        return false;
    }
    if (const std::string_view reason = without_component(line); is_reason(raw, reason)) {
        error_line_ = std::string(reason);
        // "Failed to open segment '/v/talk_part002.mp4'": the reason
        // follows on the next line, and later lines only echo its effects.
        constexpr std::string_view unopened = "Failed to open segment '";
        if (reason.starts_with(unopened) && reason.ends_with('\'')) {
            const std::string_view path = reason.substr(unopened.size(), reason.size() - unopened.size() - 1);
            unwritable_piece_ = std::string(path.substr(path.find_last_of("/\\") + 1));
            piece_error_line_.clear();
        } else if (!unwritable_piece_.empty() && piece_error_line_.empty()) {
            piece_error_line_ = error_line_;
        }
        output_failed_ |= reason.starts_with("Error writing trailer") ||
                          reason.starts_with("Failure occurred when ending segment");
    }
    return false;
}

}  // namespace vorlo
