/*
 * Passes on the error category's own message text without any trimming.
 */
#include "conversion/error_text.h"

namespace vorlo {

std::string error_text(const std::error_code& error) { return error.message(); }

}  // namespace vorlo
