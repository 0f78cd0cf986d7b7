#pragma once

#include <filesystem>
#include <string>

namespace vorlo::test {

// Whether a running conversion has written `piece` yet: it writes into a
// hidden folder of its own beside the source, never under the piece's name.
inline bool written_in_progress(const std::filesystem::path& folder, const std::string& piece) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().starts_with(".vorlo-video-cutter-") &&
            std::filesystem::exists(entry.path() / piece, ec)) {
            return true;
        }
    }
    return false;
}

}  // namespace vorlo::test
