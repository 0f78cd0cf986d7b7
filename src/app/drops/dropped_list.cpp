/*
 * Picks which offered type to request for a drop, parks the received list in the Tcl interpreter
 * and turns it into items. keep_dropped_list stores the list and returns a token, which
 * take_dropped_list trades back for the list, once. dropped_items then parses the whole text,
 * while has_items looks no further than the first usable line.
 */
#include "app/dropped_list.h"

#include "app/uri_list.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vorlo {
namespace {

constexpr std::string_view uri_list_type = "text/uri-list";
// Plain text as drag sources name it: GTK and Qt offer the first, older
// X11 programs the others.
constexpr std::array<std::string_view, 3> plain_text_types = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                              "text/plain"};

bool names_a_file(std::string_view line) { return line.starts_with('/') || is_file_uri(line); }

std::string plain_text_item(std::string_view line) {
    return is_file_uri(line) ? local_path(line) : std::string(line);
}

// The drop being delivered; drops are delivered one at a time, on the UI
// thread.
struct KeptList {
    std::uint64_t drops = 0;
    std::string token;
    DroppedList list;
};
constexpr const char* kept_list_key = "vorlo-kept-dropped-list";

// Creates the slot on first use and ties it to the interpreter, whose deletion frees it through
// the lambda; callers must not delete it.
KeptList& kept_list(Tcl_Interp* interp) {
    if (auto* kept = static_cast<KeptList*>(Tcl_GetAssocData(interp, kept_list_key, nullptr))) return *kept;
    auto* kept = new KeptList;
    Tcl_SetAssocData(
        interp, kept_list_key, [](ClientData data, Tcl_Interp*) { delete static_cast<KeptList*>(data); }, kept);
    return *kept;
}

}  // namespace

std::optional<std::string> preferred_list_type(const std::vector<std::string>& offered) {
    const auto is_offered = [&](std::string_view type) {
        return std::find(offered.begin(), offered.end(), type) != offered.end();
    };
    if (is_offered(uri_list_type)) return std::string(uri_list_type);
    // The order of this array decides, not the source's: offered text/plain and then UTF8_STRING,
    // the answer is UTF8_STRING.
    for (const std::string_view type : plain_text_types) {
        if (is_offered(type)) return std::string(type);
    }
    return std::nullopt;
}

bool is_plain_text_type(std::string_view type) {
    return std::find(plain_text_types.begin(), plain_text_types.end(), type) != plain_text_types.end();
}

std::vector<std::string> dropped_items(const DroppedList& list) {
    if (list.type == DroppedList::Type::uri_list) return parse_uri_list(list.text);
    std::vector<std::string> items;
    ListLines lines(list.text, false);
    std::string_view line = lines.next();
    // Empty text gives an empty first line, which names no file, so it ends here too.
    if (!names_a_file(line)) return items;
    for (; !line.empty(); line = lines.next()) items.push_back(plain_text_item(line));
    return items;
}

bool has_items(const DroppedList& list) {
    // The view points into list.text, so it stays valid after the temporary ListLines is gone.
    const std::string_view first = ListLines(list.text, list.type == DroppedList::Type::uri_list).next();
    return list.type == DroppedList::Type::uri_list ? !first.empty() : names_a_file(first);
}

std::string keep_dropped_list(Tcl_Interp* interp, DroppedList list) {
    KeptList& kept = kept_list(interp);
    kept.list = std::move(list);
    // The counter keeps tokens distinct, so one from an earlier drop cannot claim this list, which
    // replaces any list not yet taken.
    kept.token = "vorlo-dropped-list-" + std::to_string(++kept.drops);
    return kept.token;
}

std::optional<DroppedList> take_dropped_list(Tcl_Interp* interp, std::string_view data) {
    auto* kept = static_cast<KeptList*>(Tcl_GetAssocData(interp, kept_list_key, nullptr));
    // An empty token means that no list is waiting; without that test, empty data would match it.
    if (!kept || kept->token.empty() || data != kept->token) return std::nullopt;
    kept->token.clear();
    return std::move(kept->list);
}

}  // namespace vorlo
