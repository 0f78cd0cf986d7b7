/*
 * Puts a child's ending into words, its kind before its number.
 */
#include "conversion/child_process.h"

namespace vorlo {

std::string ExitStatus::describe() const {
    return (ending == Ending::exited ? "exit status " : "signal ") + std::to_string(number);
}

}  // namespace vorlo
