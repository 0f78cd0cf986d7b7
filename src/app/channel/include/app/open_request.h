#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// What a later start of the program sends to the window already open: the
// files it was given, which become a batch there, and the id of its launch
// (DESKTOP_STARTUP_ID), if it has one, so that the window comes forward as
// that launch's. A header line; with an id, the id ended by a NUL byte;
// then each absolute path ended by a NUL byte (the one byte no path can
// hold), then one more NUL. A start without an id sends what version 0.2.0
// sent and took ("open 2"), so that windows of either version take it; one
// with an id says "open 3". The window answers open_request_taken; the
// start, if it has not given up by then, confirms with
// open_request_confirmed, and only then does the window take the files. A
// start that gave up has opened a window of its own, and its files are
// converted there alone.
constexpr std::size_t largest_open_request = 1024 * 1024;

struct OpenRequest {
    std::vector<std::string> paths;
    std::string startup_id;  // empty without one
};

// An id that is not one (see is_startup_id) is left out.
std::string encode_open_request(const OpenRequest& request);

// Whether `received` holds a whole request (or the start of something
// else, which decode_open_request then refuses).
bool is_whole_open_request(std::string_view received);

// The request; none when the message is anything else.
std::optional<OpenRequest> decode_open_request(std::string_view message);

// Whether `id` may be a launch's id, as launchers write them (for example
// "gnome-shell/Vorlo Video Cutter/2514-1-host_TIME8829"): 1 to 512 bytes of
// UTF-8 without control characters. It is sent on to the window manager.
bool is_startup_id(std::string_view id);

constexpr std::string_view open_request_taken = "taken\n";
constexpr std::string_view open_request_confirmed = "go\n";

}  // namespace vorlo
