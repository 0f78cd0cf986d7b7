#include "file_access.h"

#include <unistd.h>

#include <cerrno>

namespace vorlo {

std::error_code folder_write_access(const std::string& folder) {
    if (access(folder.c_str(), W_OK | X_OK) == 0) return {};
    return {errno, std::generic_category()};
}

std::size_t file_name_length(std::string_view utf8_name) { return utf8_name.size(); }

const char* const file_name_length_unit = "bytes";

}  // namespace vorlo
