#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// What a later start of the program sends to the window already open: the
// files it was given, which become a batch there. A header line, then each
// absolute path ended by a NUL byte (the one byte no path can hold).
constexpr std::size_t largest_open_request = 1024 * 1024;

std::string encode_open_request(const std::vector<std::string>& paths);

// The paths of a request; none when the message is anything else.
std::optional<std::vector<std::string>> decode_open_request(std::string_view message);

// What the open window answers once it has taken the files.
constexpr std::string_view open_request_taken = "taken\n";

}  // namespace vorlo
