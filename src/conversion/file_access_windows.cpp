#include "file_access.h"

#include "conversion/utf8_path.h"

namespace vorlo {

// Windows grants writing through access control lists that only an attempt
// can tell: the converter's own reason reports a refusal there.
std::error_code folder_write_access(const std::string& /*folder*/) { return {}; }

std::size_t file_name_length(std::string_view utf8_name) { return path_from_utf8(utf8_name).native().size(); }

// UTF-16 units: what a user counts as characters, but for the rare ones
// that take two.
const char* const file_name_length_unit = "characters";

}  // namespace vorlo
