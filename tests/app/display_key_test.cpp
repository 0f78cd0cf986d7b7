#include "app/display_key.h"

#include <gtest/gtest.h>

namespace vorlo {
namespace {

// However DISPLAY spells a display, a later start meets the window that
// is open on it, and never one of another display.
TEST(DisplayKey, OneDisplayHasOneSpelling) {
    const std::pair<std::string, std::string> cases[] = {
        {":160", ":160"},
        {":160.0", ":160"},
        {"unix:160", ":160"},
        {"unix:160.1", ":160"},
        {"localhost:10.0", "localhost:10"},
        {"host-a.example:0", "host-a.example:0"},
        {"/tmp/launch-x/org.x:0", "_tmp_launch-x_org.x:0"},
        {"", ""},
        {"160", ""},
        {":", ""},
        {":x", ""},
    };
    for (const auto& [display, key] : cases) EXPECT_EQ(display_key(display), key) << display;
}

}  // namespace
}  // namespace vorlo
