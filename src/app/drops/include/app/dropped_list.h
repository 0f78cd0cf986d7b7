#pragma once

#include <tcl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// The list of files that an X11 drop carries, as the drag source handed it
// over: a text/uri-list, or plain text where a source offers nothing else.
struct DroppedList {
    enum class Type { uri_list, plain_text };
    Type type = Type::uri_list;
    std::string text;
};

// The type to ask a drag source for among those it offers (in any order
// and number): text/uri-list first, then plain text. None when it offers
// neither.
std::optional<std::string> preferred_list_type(const std::vector<std::string>& offered);

// Whether `type` (one of preferred_list_type's) is plain text.
bool is_plain_text_type(std::string_view type);

// The items of a dropped list, in order. A uri-list's are parse_uri_list's.
// Plain text is a list of files only when its first line is an absolute
// path or a file: URI; its lines are then items, file: URIs of this
// computer made paths, every other line left as it came for the batch to
// refuse by name. Any other text holds no file.
std::vector<std::string> dropped_items(const DroppedList& list);

// Whether dropped_items would find an item: read up to the first one, so
// that the UI thread never walks a long list.
bool has_items(const DroppedList& list);

// The list of the drop being delivered is kept here, and the drop command
// is called with a short token for it, so that neither Tcl nor the UI
// thread walks the list (dropped_items does, on the batch's worker).
std::string keep_dropped_list(Tcl_Interp* interp, DroppedList list);

// The list kept for the drop whose token is `data`, once; none when `data`
// is no such token (a drop on Windows hands its files over as a Tcl list).
std::optional<DroppedList> take_dropped_list(Tcl_Interp* interp, std::string_view data);

}  // namespace vorlo
