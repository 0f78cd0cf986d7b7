#include "app/open_request.h"

#include "conversion/utf8_path.h"

namespace vorlo {
namespace {

constexpr std::string_view header = "vorlo-video-cutter open 1\n";

}  // namespace

std::string encode_open_request(const std::vector<std::string>& paths) {
    std::string message(header);
    for (const std::string& path : paths) {
        message += path;
        message += '\0';
    }
    return message;
}

std::optional<std::vector<std::string>> decode_open_request(std::string_view message) {
    if (message.size() > largest_open_request || !message.starts_with(header)) return std::nullopt;
    message.remove_prefix(header.size());
    if (message.empty() || message.back() != '\0') return std::nullopt;
    std::vector<std::string> paths;
    while (!message.empty()) {
        const std::size_t end = message.find('\0');
        const std::string_view path = message.substr(0, end);
        // Relative paths would be read against this window's folder, not
        // against the folder of the start that sent them.
        if (path.empty() || !path_from_utf8(path).is_absolute()) return std::nullopt;
        paths.emplace_back(path);
        message.remove_prefix(end + 1);
    }
    return paths;
}

}  // namespace vorlo
