#pragma once

// What stand-in converters share with the real one.

#include <string>

namespace vorlo::test {

// A shell line that writes what the real converter writes last when it ends
// by itself: its closing statistics, the program's sign that it finished.
inline const std::string stand_in_statistics =
    "echo 'video:1kB audio:1kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown' >&2\n";

}  // namespace vorlo::test
