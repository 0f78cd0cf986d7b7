#include "app/platform.h"

#include "system/utf8_path.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>

namespace vorlo::platform {

std::filesystem::path program_directory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string executable_file_name(const std::string& base_name) { return base_name + ".exe"; }

// The wide environment: getenv() would give the ANSI code page.
std::string environment_variable(const char* name) {
    const wchar_t* value = _wgetenv(path_from_utf8(name).c_str());
    return value ? utf8_of(std::filesystem::path(value)) : "";
}

char path_list_separator() { return ';'; }

// The wide command line: argv holds the ANSI code page's version of it.
std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; arguments && i < count; ++i) result.push_back(utf8_of(std::filesystem::path(arguments[i])));
    LocalFree(arguments);
    return result;
}

// Windows has no execute bit: any existing regular file may be started.
bool may_execute(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

// Folders under the user's local application data are the user's alone by
// the access list they inherit.
std::optional<std::filesystem::path> private_folder(const std::filesystem::path& folder, bool create) {
    std::error_code ec;
    if (create) std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec) ? std::optional(folder) : std::nullopt;
}

std::optional<std::filesystem::path> records_folder() {
    const std::string local = environment_variable("LOCALAPPDATA");
    if (local.empty()) return std::nullopt;
    return private_folder(path_from_utf8(local) / "vorlo-video-cutter" / "runs", true);
}

}  // namespace vorlo::platform
