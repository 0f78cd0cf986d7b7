#pragma once

#include <string>
#include <system_error>

namespace vorlo {

// Whether this user may create files in `folder`: the error that creating
// one would meet, or none. One implementation file per platform.
std::error_code folder_write_access(const std::string& folder);

}  // namespace vorlo
