/*
 * Answers the platform questions through the Win32 API and Windows' own conventions for file names
 * and PATH.
 */
#include "platform.h"

#include <windows.h>

namespace vorlo::platform {

std::filesystem::path program_directory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A result as long as the buffer means the path was cut off, so the buffer doubles, from
        // 260 to 520 and so on, until it fits.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string executable_file_name(const std::string& base_name) { return base_name + ".exe"; }

char path_list_separator() { return ';'; }

// Windows has no execute bit: any existing regular file may be started.
bool may_execute(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

}  // namespace vorlo::platform
