#include "app/drop_data.h"
#include "app/path_text.h"
#include "app/uri_list.h"

#include <gtest/gtest.h>

namespace vorlo {
namespace {

TEST(DropData, SplitsByTclListRules) {
    struct Case {
        std::string data;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"/v/talk.mov", {"/v/talk.mov"}},
        {"{/v/my talk.mov}", {"/v/my talk.mov"}},
        {"/v/a.mov {/v/b c.mov} /v/d.mov", {"/v/a.mov", "/v/b c.mov", "/v/d.mov"}},
        {"/v/a\\ b.mov", {"/v/a b.mov"}},
        {"{/v/{x} y.mov}", {"/v/{x} y.mov"}},
        {"/v/\\{odd.mov", {"/v/{odd.mov"}},
        {"{/v/100% done.mov} {/v/[cmd].mov} {/v/$x.mov}", {"/v/100% done.mov", "/v/[cmd].mov", "/v/$x.mov"}},
        {"{/v/会议 记录.mkv}\n/v/Präsentation.mov", {"/v/会议 记录.mkv", "/v/Präsentation.mov"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(split_drop_data(c.data), c.paths);
    }
    EXPECT_THROW(split_drop_data("{/v/unclosed.mov"), std::runtime_error);
}

TEST(UriList, GivesPathsOfThisComputerAndLeavesEverythingElseAsItCame) {
    struct Case {
        std::string list;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"file:///v/a%20b.mov\r\nfile:///v/Pr%C3%A4sentation.mov\r\n", {"/v/a b.mov", "/v/Präsentation.mov"}},
        {"file:///v/last.mov", {"/v/last.mov"}},
        {"file:///v/lf.mov\nfile:/v/no-authority.mov\n", {"/v/lf.mov", "/v/no-authority.mov"}},
        {"file://localhost/v/a.mov\r\nFILE://LOCALHOST/v/b.mov\r\n", {"/v/a.mov", "/v/b.mov"}},
        {"# two words of a comment\r\nfile:///v/a.mov\r\n\r\n", {"/v/a.mov"}},
        {"file://otherhost/x.mkv\r\n", {"file://otherhost/x.mkv"}},
        {"file://localhostile/x.mkv\r\n", {"file://localhostile/x.mkv"}},
        {"https://example.org/v.mp4\r\nfile:relative.mkv\r\n", {"https://example.org/v.mp4", "file:relative.mkv"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(parse_uri_list(c.list), c.items);
    }
}

TEST(UriList, DecodesEachEscapeToOneByte) {
    struct Case {
        std::string uri;
        std::string decoded;
    };
    const Case cases[] = {
        {"file:///v/a%20b.mov", "file:///v/a b.mov"},
        {"file:///v/Pr%C3%A4sentation.mov", "file:///v/Präsentation.mov"},
        {"file:///v/%E4%BC%9A%E8%AE%AE", "file:///v/会议"},
        {"file:///v/100%25%20done", "file:///v/100% done"},
        {"file:///v/%7Bx%7D%5C", "file:///v/{x}\\"},
        {"file:///v/50%", "file:///v/50%"},
        {"file:///v/%zz%4", "file:///v/%zz%4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(percent_decode(c.uri), c.decoded);
    }
}

// A path keeps every byte through Tcl's string commands, as tkdnd hands a
// drop to its binding: a name that is not UTF-8 is never another file's.
TEST(DropData, APathKeepsItsBytesThroughTclStrings) {
    const std::string paths[] = {
        "/v/Vortr\xE4g.mkv",       "/v/Vorträg.mkv", "/v/\xED\xB3\xA4 lone surrogate bytes",
        "/v/\xF0\x9F\x8E\xAC clip.mkv", "/v/\xFF\xC3",    "/v/{braced} \\ $x [y].mkv",
    };
    Tcl_Interp* interp = Tcl_CreateInterp();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string text = path_to_tcl(path);
        Tcl_SetVar2Ex(interp, "path", nullptr, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())), 0);
        // As tkdnd does: the binding's %D replaced by the list, then run.
        ASSERT_EQ(Tcl_Eval(interp, "uplevel #0 [string map [list %D [list [list $path]]] {set dropped %D}]"),
                  TCL_OK);
        EXPECT_EQ(split_drop_data(Tcl_GetVar(interp, "dropped", 0)), std::vector{path});
    }
    Tcl_DeleteInterp(interp);
    EXPECT_NE(path_to_tcl("/v/Vortr\xE4g.mkv"), path_to_tcl("/v/Vorträg.mkv"));
}

}  // namespace
}  // namespace vorlo
