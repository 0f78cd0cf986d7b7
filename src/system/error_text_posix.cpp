#include "system/error_text.h"

namespace vorlo {

// POSIX says what went wrong, never of what: the caller names that.
std::string error_text(const std::error_code& error, std::string_view /*subject*/) { return error.message(); }

}  // namespace vorlo
