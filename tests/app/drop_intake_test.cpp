#include "app/drop_data.h"
#include "support/tk_session.h"
#include "app/uri_list.h"

#include <gtest/gtest.h>

#include <tcl.h>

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

// A name as the chooser or a drop on Windows hands it over: through Tcl's
// string commands, which write a character beyond U+FFFF as a pair of
// surrogates.
TEST(DropData, APathComesBackWholeThroughTclStrings) {
    const std::string paths[] = {"/v/Vorträg.mkv", "/v/\xF0\x9F\x8E\xAC clip.mkv", "/v/{braced} \\ $x [y].mkv"};
    Tcl_Interp* interp = Tcl_CreateInterp();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Tcl_SetVar2Ex(interp, "path", nullptr, Tcl_NewStringObj(path.data(), static_cast<int>(path.size())), 0);
        ASSERT_EQ(Tcl_Eval(interp, "set dropped [string map {} [list $path]]"), TCL_OK);
        EXPECT_EQ(split_drop_data(Tcl_GetVar(interp, "dropped", 0)), std::vector{path});
    }
    Tcl_DeleteInterp(interp);
}

// tkdnd is handed a token for a dropped uri-list, which gives the list
// itself once; whether a list holds anything is read from its first item.
TEST(UriList, TkdndCarriesATokenForTheListAsItCame) {
    test::TkSession session;
    Tcl_Interp* interp = session.root().interp();
    const std::string list = "# from a file manager\r\nfile:///v/Vortr%E4g.mkv\r\nfile:///v/%7Bx%7D.mov\r\n";
    Tcl_SetVar2Ex(interp, "list", nullptr, Tcl_NewStringObj(list.data(), static_cast<int>(list.size())), 0);
    const std::string token = session.eval("::tkdnd::xdnd::_normalise_data text/uri-list $list");
    EXPECT_LT(token.size(), 32u);
    EXPECT_EQ(take_dropped_uri_list(interp, "vorlo-uri-list-0"), std::nullopt);
    EXPECT_EQ(take_dropped_uri_list(interp, token), list);
    EXPECT_EQ(take_dropped_uri_list(interp, token), std::nullopt) << "a list is taken once";
    EXPECT_EQ(session.eval("::tkdnd::xdnd::_normalise_data text/plain {a b}"), "a b") << "tkdnd's own types";

    const struct {
        const char* list;
        bool has_items;
    } cases[] = {{"", false}, {"\r\n \r\n", false}, {"# only\r\n#comments", false},
                 {"#\r\nfile:///v/a.mov", true}, {"http://example.invalid/a.mov", true}};
    for (const auto& c : cases) EXPECT_EQ(has_items(c.list), c.has_items) << c.list;
}

}  // namespace
}  // namespace vorlo
