#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorlo {

// Paths are UTF-8 strings inside the program. std::filesystem::path reads
// and writes a plain std::string in the system's narrow encoding, which on
// Windows is the ANSI code page, so every change between the two goes
// through this pair.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_of(const std::filesystem::path& path);

}  // namespace vorlo
