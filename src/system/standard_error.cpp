/*
 * Writes to stderr under one mutex, which also guards the flag carried from one call to the next.
 */
#include "system/standard_error.h"

#include <cstdio>
#include <mutex>

namespace vorlo {
namespace {

std::mutex writing;
bool line_open = false;  // the last byte written was not a line break

}  // namespace

void pass_on_to_standard_error(std::string_view output) {
    if (output.empty()) return;
    const std::lock_guard lock(writing);
    std::fwrite(output.data(), 1, output.size(), stderr);
    // After "50%\r" this is true, so the next line of ours begins with a break.
    line_open = output.back() != '\n';
}

void write_line_to_standard_error(std::string_view line) {
    const std::lock_guard lock(writing);
    if (line_open) std::fputc('\n', stderr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    line_open = false;
}

}  // namespace vorlo
