#pragma once

#include <string>

namespace vorlo {

// Makes sure the owner may execute the converter, adding the owner-execute
// bit only when it is missing, and that this user may execute it. Throws
// std::runtime_error with a one-line description otherwise.
void make_owner_executable(const std::string& ffmpeg_path);

}  // namespace vorlo
