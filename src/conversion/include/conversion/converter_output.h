#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlo {

// Reads the converter's diagnostic output as it arrives: the input's
// duration, the position reached, and the last line that reads as an error.
// Lines end in a newline or, for progress lines, a carriage return; a line
// may arrive in several pieces. Of a longer line than any the converter
// writes for a person, only its start is kept.
class ConverterOutput {
public:
    // Returns whether the duration or the position changed.
    bool feed(std::string_view chunk);

    // Takes a last line that had no line end.
    void finish();

    std::optional<double> duration() const { return duration_; }   // seconds
    std::optional<double> position() const { return position_; }   // seconds
    const std::string& error_line() const { return error_line_; }  // trimmed, or empty
    // The piece that the converter said it could not open (its file name),
    // and the first reason it gave after that; both empty if none.
    const std::string& unwritable_piece() const { return unwritable_piece_; }
    const std::string& piece_error_line() const { return piece_error_line_; }
    // Whether the converter said that it could not finish writing a piece:
    // some versions end with exit status 0 even then.
    bool output_failed() const { return output_failed_; }
    // Whether the converter wrote its closing statistics ("video:12kB
    // audio:181kB ... muxing overhead"), which it does once its pieces are
    // closed, also when it fails or is asked to stop, but never when it is
    // ended by another's hand: with exit status 0, its own word that it
    // finished.
    bool wrote_its_statistics() const { return statistics_seen_; }

    static constexpr std::size_t longest_line = 4096;

private:
    bool take_line(std::string_view line);

    std::string partial_;
    std::optional<double> duration_;
    std::optional<double> position_;
    bool duration_seen_ = false;
    std::string error_line_;
    std::string unwritable_piece_;
    std::string piece_error_line_;
    bool output_failed_ = false;
    bool statistics_seen_ = false;
};

// The cause in an error line: the converter frames the system's reason as
// "context: reason" ("Error opening input files: Permission denied"), and
// the context is its own business. A line without that frame is the cause.
std::string_view cause_of(std::string_view error_line);

// "HH:MM:SS.ss" in seconds; none for "N/A", a negative or malformed time,
// or one longer than any recording.
std::optional<double> parse_clock_time(std::string_view text);

}  // namespace vorlo
