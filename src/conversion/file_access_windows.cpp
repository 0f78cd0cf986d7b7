#include "file_access.h"

namespace vorlo {

// Windows grants writing through access control lists that only an attempt
// can tell: the converter's own reason reports a refusal there.
std::error_code folder_write_access(const std::string& /*folder*/) { return {}; }

}  // namespace vorlo
