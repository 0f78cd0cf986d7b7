// What a later start sends to the open window, and what the window takes
// from a peer on its channel: the bytes come from another process.

#include "app/open_request.h"

#include <gtest/gtest.h>

namespace vorlo {
namespace {

using namespace std::string_literals;

// Each request is encoded and decoded again. A usable id selects form 3 of the header, no id
// selects form 2, and an id with a newline in it is dropped while its files still travel.
TEST(OpenRequest, ALaunchsIdTravelsWithTheFilesAndAStartWithoutOneSendsWhatVersion020Took) {
    const struct {
        const char* what;
        OpenRequest request;
        std::string header;
    } cases[] = {
        {"no id", {{"/v/a.mkv", "/v/b c.mkv"}, ""}, "vorlo-video-cutter open 2\n"},
        {"a launcher's id",
         {{"/v/a.mkv"}, "gnome-shell/Vorlo Video Cutter/2514-1-host_TIME8829"},
         "vorlo-video-cutter open 3\n"},
        {"an id that is no id is left out", {{"/v/a.mkv"}, "bad\nid"}, "vorlo-video-cutter open 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sent = encode_open_request(c.request);
        EXPECT_TRUE(sent.starts_with(c.header)) << sent;
        EXPECT_TRUE(is_whole_open_request(sent));
        // One byte short must not pass for a whole request.
        EXPECT_FALSE(is_whole_open_request(sent.substr(0, sent.size() - 1)));
        const auto taken = decode_open_request(sent);
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->paths, c.request.paths);
        EXPECT_EQ(taken->startup_id, is_startup_id(c.request.startup_id) ? c.request.startup_id : "");
    }
}

TEST(OpenRequest, AnIdThatIsNoLaunchsIdRefusesTheRequest) {
    // The s suffix keeps the zero bytes, where a plain C string would end at the first. One zero
    // ends the path, the next ends the list.
    const std::string header = "vorlo-video-cutter open 3\n", files = "/v/a.mkv\0\0"s;
    const struct {
        const char* what;
        std::string id;
    } cases[] = {
        {"empty", ""},
        {"a control character", "launch\x1b]0;x"},
        {"not UTF-8", "Pr\xE4sentation_TIME5"},
        {"an overlong form", "\xC0\xAF"},
        {"longer than 512 bytes", std::string(513, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(is_startup_id(c.id));
        // The header and file list are the same in each case, so the id decides.
        EXPECT_FALSE(decode_open_request(header + c.id + '\0' + files).has_value());
    }
    // Spaces, slashes and letters beyond ASCII are allowed as long as the UTF-8 is well formed.
    EXPECT_TRUE(is_startup_id("kde/Präsentation 会议/1-2-host_TIME3"));
    EXPECT_FALSE(decode_open_request(header + "launch_TIME1" + '\0' + '\0').has_value()) << "an id without files";
}

}  // namespace
}  // namespace vorlo
