/*
 * Follows dropped files from the text a drag source or Tcl hands over to a list of items.
 * split_drop_data reads Tcl lists, while parse_uri_list and percent_decode read URIs;
 * preferred_list_type picks which offered type to ask for, and dropped_items reads the text
 * according to that type. keep_dropped_list and take_dropped_list share state through one
 * interpreter, so a list must be kept before its token can be taken.
 */
#include "app/drop_data.h"
#include "app/dropped_list.h"
#include "app/uri_list.h"
#include "support/tk_session.h"

#include <gtest/gtest.h>

#include <tcl.h>

namespace vorlo {
namespace {

TEST(DropData, SplitsByTclListRules) {
    struct Case {
        std::string data;
        std::vector<std::string> paths;
    };
    // Splitting a Tcl list removes braces and backslashes but substitutes nothing, so "[cmd]" and
    // "$x" stay plain characters of a name. Blanks alone give no paths, not one empty path.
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
    // A malformed list throws instead of giving an empty result, so a caller can tell it from a
    // drop of nothing.
    EXPECT_THROW(split_drop_data("{/v/unclosed.mov"), std::runtime_error);
}

TEST(UriList, GivesPathsOfThisComputerAndLeavesEverythingElseAsItCame) {
    struct Case {
        std::string list;
        std::vector<std::string> items;
    };
    // The host has to match "localhost" as a whole, in any case of letters: "localhostile" is
    // another computer. Items that name no local absolute path are still returned, undecoded,
    // while comments and blank lines vanish.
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
    // An escape needs two hex digits, otherwise its characters stay: "%zz%4" is unchanged.
    // "%C3%A4" becomes two bytes, which together are one UTF-8 character.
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
    // The four escaped bytes are the UTF-8 form of one character, U+1F3AC, which lies beyond
    // U+FFFF.
    const std::string paths[] = {"/v/Vorträg.mkv", "/v/\xF0\x9F\x8E\xAC clip.mkv", "/v/{braced} \\ $x [y].mkv"};
    Tcl_Interp* interp = Tcl_CreateInterp();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // Handing the path over as a variable's value, not as part of the script, keeps Tcl from
        // evaluating its $x and [y].
        Tcl_SetVar2Ex(interp, "path", nullptr, Tcl_NewStringObj(path.data(), static_cast<int>(path.size())), 0);
        // The list command quotes the path as a single element, and the empty map replaces
        // nothing, so one split must give back exactly the path that went in.
        ASSERT_EQ(Tcl_Eval(interp, "set dropped [string map {} [list $path]]"), TCL_OK);
        EXPECT_EQ(split_drop_data(Tcl_GetVar(interp, "dropped", 0)), std::vector{path});
    }
    Tcl_DeleteInterp(interp);
}

// A drag source offers its types in any order and number; the uri-list is
// asked for where there is one, plain text only where there is none.
TEST(DroppedList, PrefersTheUriListWhereverItStands) {
    // Order of preference beats order of offer: "text/plain;charset=utf-8" wins although bare
    // "text/plain" comes first. With no text type on offer there is nothing to ask for.
    const struct {
        std::vector<std::string> offered;
        std::optional<std::string> chosen;
    } cases[] = {
        {{"text/uri-list"}, "text/uri-list"},
        {{"text/plain;charset=utf-8", "application/vnd.portal.filetransfer", "application/vnd.portal.files",
          "text/uri-list"},
         "text/uri-list"},
        {{"TARGETS", "UTF8_STRING", "text/plain"}, "UTF8_STRING"},
        {{"text/plain", "text/plain;charset=utf-8"}, "text/plain;charset=utf-8"},
        {{"image/png", "application/x-kde-suggestedfilename"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preferred_list_type(c.offered), c.chosen) << ::testing::PrintToString(c.offered);
}

// Plain text is a list of files only when it starts with one: a paragraph
// dragged from an editor is no drop of files.
TEST(DroppedList, PlainTextIsAListOfFilesOnlyWhenItStartsWithOne) {
    using Type = DroppedList::Type;
    // Only the first item decides, so "notes.txt" is kept after a path, while a path after "Hello
    // there," is not. In plain text a bare path is taken literally, "%20" included, and "#" starts
    // no comment; only a file: item is decoded.
    const struct {
        Type type;
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {Type::plain_text, "/v/a b.mov\n/v/Pr\u00e4sentation.mov\n", {"/v/a b.mov", "/v/Pr\u00e4sentation.mov"}},
        {Type::plain_text, "file:///v/a%20b.mov\r\n/v/50%20off.mov", {"/v/a b.mov", "/v/50%20off.mov"}},
        {Type::plain_text, "\n  /v/# not a comment.mov  \n", {"/v/# not a comment.mov"}},
        {Type::plain_text, "/v/a.mov\nnotes.txt", {"/v/a.mov", "notes.txt"}},
        {Type::plain_text, "Hello there,\n/v/a.mov", {}},
        {Type::plain_text, "file://otherhost/x.mkv", {"file://otherhost/x.mkv"}},
        {Type::plain_text, "", {}},
        {Type::uri_list, "# a comment\r\nfile:///v/a%20b.mov\r\n", {"/v/a b.mov"}},
        {Type::uri_list, "# only\r\n#comments", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DroppedList list{c.type, c.text};
        EXPECT_EQ(dropped_items(list), c.items);
        // has_items must agree with dropped_items for every case, including a uri-list of nothing
        // but comments, which counts as empty.
        EXPECT_EQ(has_items(list), !c.items.empty()) << "read up to the first item";
    }
}

// The drop command is handed a token for the list, which gives the list
// itself once.
TEST(DroppedList, ATokenGivesItsListOnce) {
    test::TkSession session;
    Tcl_Interp* interp = session.root().interp();
    // The escape %E4 decodes to a byte that is not UTF-8 by itself, so the list has to be kept as
    // it came, still escaped, and decoded after it is taken.
    const std::string list = "# from a file manager\r\nfile:///v/Vortr%E4g.mkv\r\nfile:///v/%7Bx%7D.mov\r\n";
    const std::string token = keep_dropped_list(interp, {DroppedList::Type::uri_list, list});
    // The list is longer than 32 bytes, so a token this short cannot be carrying the list's text.
    EXPECT_LT(token.size(), 32u);
    // An unknown string gives no list and no error, and leaves the kept list in place for the take
    // that follows.
    EXPECT_EQ(take_dropped_list(interp, "/v/a.mov"), std::nullopt) << "a list of paths is no token";
    const auto kept = take_dropped_list(interp, token);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->text, list);
    EXPECT_EQ(take_dropped_list(interp, token), std::nullopt) << "a list is taken once";
}

}  // namespace
}  // namespace vorlo
