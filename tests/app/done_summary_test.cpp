/*
 * Checks the one-line summary done_summary makes from a drop's counts, file name and written
 * pieces.
 */
#include "app/done_notice.h"

#include <gtest/gtest.h>

namespace vorlo {
namespace {

TEST(DoneSummary, NamesTheFileOfADropOfOneCountsTheFilesOfMoreAndSaysWhenAllWereConverted) {
    const std::vector<std::string> four = {"a", "b", "c", "d"};
    // The wording for full success needs the converted count to equal the total, not just zero
    // failures: {3, 2, 0} gives "2 of 3 files converted". The failure text, such as "no video",
    // stays out of the summary.
    const struct {
        DropDone done;
        const char* summary;
    } cases[] = {
        {{1, 1, 0, "talk.mkv", "", four}, "talk.mkv: 4 pieces written"},
        {{1, 1, 0, "talk.mkv", "", {"a"}}, "talk.mkv: 1 piece written"},
        {{1, 0, 1, "talk.mkv", "talk.mkv: no video", {}}, "talk.mkv could not be converted"},
        {{5, 3, 2, "", "x.mkv: no video", four}, "3 of 5 files converted, 2 failed"},
        {{2, 1, 1, "", "b.mkv: no video", {"a"}}, "1 of 2 files converted, 1 failed"},
        {{3, 2, 0, "", "", four}, "2 of 3 files converted"},
        {{2, 2, 0, "", "", four}, "Both files converted"},
        {{5, 5, 0, "", "", four}, "All 5 files converted"},
    };
    for (const auto& c : cases) EXPECT_EQ(done_summary(c.done), c.summary);
}

}  // namespace
}  // namespace vorlo
