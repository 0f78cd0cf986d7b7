#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// What a later start of the program sends to the window already open: the
// files it was given, which become a batch there. A header line, then each
// absolute path ended by a NUL byte (the one byte no path can hold), then
// one more NUL. The window answers open_request_taken; the start, if it
// has not given up by then, confirms with open_request_confirmed, and only
// then does the window take the files. A start that gave up has opened a
// window of its own, and its files are converted there alone.
constexpr std::size_t largest_open_request = 1024 * 1024;

std::string encode_open_request(const std::vector<std::string>& paths);

// Whether `received` holds a whole request (or the start of something
// else, which decode_open_request then refuses).
bool is_whole_open_request(std::string_view received);

// The paths of a request; none when the message is anything else.
std::optional<std::vector<std::string>> decode_open_request(std::string_view message);

constexpr std::string_view open_request_taken = "taken\n";
constexpr std::string_view open_request_confirmed = "go\n";

}  // namespace vorlo
