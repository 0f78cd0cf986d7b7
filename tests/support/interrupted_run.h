#pragma once

#include <filesystem>

namespace vorlo::test {

// What a guard leaves of a run of `source` interrupted while it wrote its
// piece number `closed`: the pieces before it, whole and noted in the run's
// record (taken from `whole`, where an uninterrupted run of the same source
// put them), that piece cut short, and the record, nobody holding it, in
// `records`. Returns the record's path.
std::filesystem::path leave_interrupted_run(const std::filesystem::path& source, const std::filesystem::path& whole,
                                            int closed, const std::filesystem::path& records);

}  // namespace vorlo::test
