#include "app/open_request.h"

#include "system/utf8_path.h"

namespace vorlo {
namespace {

constexpr std::string_view header = "vorlo-video-cutter open 2\n";
constexpr std::string_view end_of_paths = std::string_view("\0\0", 2);

}  // namespace

std::string encode_open_request(const std::vector<std::string>& paths) {
    std::string message(header);
    for (const std::string& path : paths) {
        message += path;
        message += '\0';
    }
    message += '\0';
    return message;
}

bool is_whole_open_request(std::string_view received) {
    const std::size_t common = std::min(received.size(), header.size());
    if (received.substr(0, common) != header.substr(0, common)) return true;  // not a request: done reading
    return received.size() > header.size() && received.ends_with(end_of_paths);
}

std::optional<std::vector<std::string>> decode_open_request(std::string_view message) {
    if (message.size() > largest_open_request || !message.starts_with(header) || !message.ends_with(end_of_paths)) {
        return std::nullopt;
    }
    message.remove_prefix(header.size());
    message.remove_suffix(1);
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
    if (paths.empty()) return std::nullopt;
    return paths;
}

}  // namespace vorlo
