/*
 * Converts by copying bytes into or out of std::u8string, whose char8_t makes
 * std::filesystem::path treat them as UTF-8.
 */
#include "system/utf8_path.h"

namespace vorlo {

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace vorlo
