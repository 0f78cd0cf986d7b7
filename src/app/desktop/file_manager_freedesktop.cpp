// ShowItems on the session bus, and the folder opened instead where the
// file manager said no or is absent: never both, however long the file
// manager takes to start. Nothing here waits for the bus.

#include "file_manager.h"

#include "folder_opener.h"

#include <algorithm>
#include <cstdio>

namespace vorlo {
namespace {

// Longer than the session bus gives a file manager to start (two minutes),
// so that the bus says whether it started before the folder opens instead.
constexpr std::uint64_t show_timeout_usec = 150'000'000;

// "file:///home/ana/My%20Videos/talk_part000.mp4"
std::string file_uri(const std::string& path) {
    std::string uri = "file://";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

std::vector<std::string> first_of_each_folder(const std::vector<std::string>& paths) {
    std::vector<std::string> firsts, folders;
    for (const std::string& path : paths) {
        const std::string folder = folder_of(path);
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        folders.push_back(folder);
        firsts.push_back(path);
    }
    return firsts;
}

}  // namespace

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

FileManager::~FileManager() {
    for (Asked& asked : asked_) sd_bus_slot_unref(asked.slot);
}

void FileManager::show_items(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (bus_ && bus_->broken()) bus_.reset();  // its calls were answered with errors
    if (!bus_) bus_ = BusConnection::open(BusConnection::Bus::session);
    if (!bus_) return open_folder(folder_of(paths.front()));
    sd_bus_message* call = nullptr;
    Asked& pending = asked_.emplace_back(Asked{this, nullptr, folder_of(paths.front())});
    bool made = sd_bus_message_new_method_call(bus_->get(), &call, "org.freedesktop.FileManager1",
                                               "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                               "ShowItems") >= 0 &&
                sd_bus_message_open_container(call, 'a', "s") >= 0;
    for (const std::string& path : first_of_each_folder(paths)) {
        made = made && sd_bus_message_append(call, "s", file_uri(path).c_str()) >= 0;
    }
    made = made && sd_bus_message_close_container(call) >= 0 && sd_bus_message_append(call, "s", "") >= 0 &&
           sd_bus_call_async(bus_->get(), &pending.slot, call, on_shown, &pending, show_timeout_usec) >= 0;
    sd_bus_message_unref(call);
    if (!made) {
        asked_.pop_back();
        return open_folder(folder_of(paths.front()));
    }
    bus_->serve();
}

// Any error, a time-out included, means no file manager shows them.
int FileManager::on_shown(sd_bus_message* answer, void* data, sd_bus_error*) {
    auto* asked = static_cast<Asked*>(data);
    if (sd_bus_message_is_method_error(answer, nullptr)) open_folder(asked->folder);
    asked->owner->forget(asked);
    return 0;
}

void FileManager::forget(Asked* asked) {
    sd_bus_slot_unref(asked->slot);
    asked_.remove_if([asked](const Asked& a) { return &a == asked; });
}

}  // namespace vorlo
