/*
 * Words the result of a drop in one line, trying the special cases first and falling back to plain
 * counts.
 */
#include "app/done_notice.h"

namespace vorlo {

std::string done_summary(const DropDone& done) {
    if (done.files == 1 && done.converted == 1) {
        const std::size_t pieces = done.pieces.size();
        return done.only_name + ": " + std::to_string(pieces) + (pieces == 1 ? " piece" : " pieces") + " written";
    }
    if (done.files == 1 && done.failed == 1) return done.only_name + " could not be converted";
    if (done.files == 2 && done.converted == 2) return "Both files converted";
    if (done.files > 2 && done.converted == done.files)
        return "All " + std::to_string(done.files) + " files converted";
    // With 5 files, 3 converted and 1 failed, this gives "3 of 5 files converted, 1 failed".
    std::string summary =
        std::to_string(done.converted) + " of " + std::to_string(done.files) + " files converted";
    if (done.failed > 0) summary += ", " + std::to_string(done.failed) + " failed";
    return summary;
}

}  // namespace vorlo
