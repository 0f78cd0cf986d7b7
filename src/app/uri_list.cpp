/*
 * Decodes the percent escapes of a URI and offers the decoder to Tcl scripts as a command. Escapes
 * that are incomplete or not hexadecimal are kept as they stand, so decoding has no failure to
 * report.
 */
#include "app/file_uri_decoder.h"

namespace vorlo {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int urn_unquote_proc(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "url");
        return TCL_ERROR;
    }
    int length = 0;
    const char* uri = Tcl_GetStringFromObj(objv[1], &length);
    const std::string decoded = percent_decode(std::string_view(uri, static_cast<std::size_t>(length)));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(decoded.data(), static_cast<int>(decoded.size())));
    return TCL_OK;
}

}  // namespace

std::string percent_decode(std::string_view uri) {
    std::string out;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // Both digits must lie inside the text, hence i + 2. "%41" gives 4 * 16 + 1 = 65, the
        // letter A; "%4" at the end and "%zz" are copied unchanged.
        const int high = i + 2 < uri.size() && uri[i] == '%' ? hex_value(uri[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(uri[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            // Skips the two digits, so decoded output is not decoded again: "%2541" becomes "%41".
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

void install_file_uri_decoder(Tcl_Interp* interp) {
    Tcl_CreateObjCommand(interp, "::tkdnd::urn_unquote", urn_unquote_proc, nullptr, nullptr);
}

}  // namespace vorlo
