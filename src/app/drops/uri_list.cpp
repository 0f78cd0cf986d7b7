#include "app/uri_list.h"

#include "app/tcl_call.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace vorlo {
namespace {

constexpr const char* tkdnd_reader = "::tkdnd::xdnd::_normalise_data";
constexpr const char* tkdnd_reader_kept = "::tkdnd::xdnd::_normalise_data_of_tkdnd";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    return line;
}

// The absolute path of a file: URI on this computer, or the URI itself.
std::string local_path(std::string_view uri) {
    if (!starts_with_ignoring_case(uri, "file:")) return std::string(uri);
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        const std::string_view authority = rest.substr(0, slash);
        const bool this_computer =
            authority.empty() || (authority.size() == 9 && starts_with_ignoring_case(authority, "localhost"));
        if (slash == std::string_view::npos || !this_computer) return std::string(uri);
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return std::string(uri);
    return percent_decode(rest);
}

// The list of the drop being delivered, and the token tkdnd carries for it.
// Drops are delivered one at a time, on the UI thread.
struct KeptUriList {
    std::uint64_t drops = 0;
    std::string token;
    std::string list;
};
constexpr const char* kept_list_key = "vorlo-kept-uri-list";

// Stands in for tkdnd's reader: uri-lists are ours, other types its own.
int read_drop_data_proc(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "type data");
        return TCL_ERROR;
    }
    if (std::string_view(Tcl_GetString(objv[1])).starts_with("text/uri-list")) {
        auto& kept = *static_cast<KeptUriList*>(data);
        int length = 0;
        const char* list = Tcl_GetStringFromObj(objv[2], &length);
        kept.list.assign(list, static_cast<std::size_t>(length));
        kept.token = "vorlo-uri-list-" + std::to_string(++kept.drops);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(kept.token.data(), static_cast<int>(kept.token.size())));
        return TCL_OK;
    }
    Tcl_Obj* call[] = {Tcl_NewStringObj(tkdnd_reader_kept, -1), objv[1], objv[2]};
    Tcl_IncrRefCount(call[0]);
    const int code = Tcl_EvalObjv(interp, 3, call, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(call[0]);
    return code;
}

}  // namespace

std::string percent_decode(std::string_view uri) {
    std::string out;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        const int high = i + 2 < uri.size() && uri[i] == '%' ? hex_value(uri[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(uri[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

std::vector<std::string> parse_uri_list(std::string_view list) {
    std::vector<std::string> items;
    while (!list.empty()) {
        const auto end = list.find('\n');
        const std::string_view line = trimmed(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (line.empty() || line.starts_with('#')) continue;
        items.push_back(local_path(line));
    }
    return items;
}

bool has_items(std::string_view list) {
    while (!list.empty()) {
        const auto end = list.find('\n');
        const std::string_view line = trimmed(list.substr(0, end));
        if (!line.empty() && !line.starts_with('#')) return true;
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return false;
}

void install_uri_list_reader(Tcl_Interp* interp) {
    tcl_call(interp, {"rename", tkdnd_reader, tkdnd_reader_kept});
    auto* kept = new KeptUriList;
    Tcl_SetAssocData(
        interp, kept_list_key, [](ClientData data, Tcl_Interp*) { delete static_cast<KeptUriList*>(data); }, kept);
    Tcl_CreateObjCommand(interp, tkdnd_reader, read_drop_data_proc, kept, nullptr);
}

std::optional<std::string> take_dropped_uri_list(Tcl_Interp* interp, std::string_view data) {
    auto* kept = static_cast<KeptUriList*>(Tcl_GetAssocData(interp, kept_list_key, nullptr));
    if (!kept || kept->token.empty() || data != kept->token) return std::nullopt;
    kept->token.clear();
    return std::move(kept->list);
}

}  // namespace vorlo
