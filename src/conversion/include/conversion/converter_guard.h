#pragma once

#include "system/child_process.h"

#include <cstdint>
#include <string>
#include <vector>

// The guard: a small process of the program's own that starts the converter
// for one run, outlives a closed window, and settles the run by how the
// converter ended, so that no start after it has to guess.
namespace vorlo::guard {

// The guard's arguments after its name, in UTF-8: the record's handle, then
// the converter's argument vector.
std::vector<std::string> arguments(int argc, char** argv);

// Runs the converter `converter_argv` while holding the run's record (by
// `record_handle`), passes its standard error on to the guard's own, notes
// in the record whether it finished (status 0 with its closing statistics,
// and the guard was not asked to stop) and settles the run. A request to
// stop the guard is passed on to the converter, which never outlives it. Returns how the converter ended.
ExitStatus run(std::intptr_t record_handle, const std::vector<std::string>& converter_argv);

// Ends the guard as the converter ended, so that whoever started the guard
// reads the converter's ending.
[[noreturn]] void end_as(const ExitStatus& status);

}  // namespace vorlo::guard
