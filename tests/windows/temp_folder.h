#pragma once

#include "system/utf8_path.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace vorlo::test {

// A fresh folder under the user's temporary folder, removed with all its
// contents at the end of the test.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        for (unsigned n = GetCurrentProcessId();; ++n) {
            path_ = std::filesystem::path(base) / (L"vorlo-test-" + std::to_wstring(n));
            if (CreateDirectoryW(path_.c_str(), nullptr)) return;
        }
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A file in it, as a UTF-8 string.
    std::string operator/(const std::string& name) const { return utf8_of(path_ / path_from_utf8(name)); }

private:
    std::filesystem::path path_;
};

}  // namespace vorlo::test
