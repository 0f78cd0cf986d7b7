// The run's record as a file: held, appended to, read back.

#include "system/locked_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vorlo {
namespace {

// Whoever holds the record next (the next start, a guard handed it) adds to
// its end, never over its header, however its descriptor was opened.
TEST(LockedFile, EveryHolderAppendsAtTheEnd) {
    test::TempDir dir;
    const auto path = dir.path() / "a.run";
    LockedFile::create(path).append("header\n", false);
    LockedFile::try_take(path)->append("finished\n", false);
    LockedFile::wait_for(path).append("settled\n", true);
    EXPECT_EQ(test::read_file(path), "header\nfinished\nsettled\n");
}

}  // namespace
}  // namespace vorlo
