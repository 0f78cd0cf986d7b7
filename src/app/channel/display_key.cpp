#include "app/display_key.h"

#include <algorithm>
#include <cctype>

namespace vorlo {

std::string display_key(std::string_view display) {
    // The last colon splits the value, so a host that itself holds colons stays whole: "::1:0"
    // gives host "::1" and number "0", and the key "__1:0".
    const auto colon = display.rfind(':');
    if (colon == std::string_view::npos) return "";
    std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));  // the screen
    if (number.empty() || !std::all_of(number.begin(), number.end(),
                                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return "";
    }
    if (host == "unix") host = "";  // the local socket, as ":N" is
    std::string key;
    for (const char c : host) {
        // A slash becomes '_' too, which keeps the key a single component when it ends a socket's
        // path.
        key += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
    }
    return key + ":" + std::string(number);
}

}  // namespace vorlo
