#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace vorlo {

// The system's own words for an error, in UTF-8 (on Windows read as wide
// text, not in the ANSI code page). Windows words some errors around a
// placeholder for what they concern ("%1 is not a valid Win32
// application"): `subject` fills it, or "it" when none is given. One
// implementation file per platform.
std::string error_text(const std::error_code& error, std::string_view subject = {});

}  // namespace vorlo
