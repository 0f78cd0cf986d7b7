#pragma once

#include <chrono>

namespace vorlo {

// Longer than any recording, and still a count of microseconds that sums
// of many such lengths do not leave: a length beyond it, read from a piece,
// a record or the converter, is not believed.
inline constexpr std::chrono::seconds longest_length{1'000'000'000};

}  // namespace vorlo
