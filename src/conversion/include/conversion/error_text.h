#pragma once

#include <string>
#include <system_error>

namespace vorlo {

// The system's own words for an error, in UTF-8 (on Windows read as wide
// text, not in the ANSI code page). One implementation file per platform.
std::string error_text(const std::error_code& error);

}  // namespace vorlo
