// ShowItems on the session bus, and the folder opened instead where it
// fails. Nothing here waits for the bus.

#include "file_manager.h"

#include "app/background_error.h"

#include <cstdio>

namespace vorlo {
namespace {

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

}  // namespace

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

FileManager::~FileManager() {
    for (Asked& asked : asked_) sd_bus_slot_unref(asked.slot);
}

void FileManager::show_items(const std::vector<std::string>& paths) {
    if (!bus_) bus_ = BusConnection::open(BusConnection::Bus::session);
    if (!bus_) return open_folder(paths);
    sd_bus_message* call = nullptr;
    Asked& pending = asked_.emplace_back(Asked{this, nullptr, paths});
    bool made = sd_bus_message_new_method_call(bus_->get(), &call, "org.freedesktop.FileManager1",
                                               "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                               "ShowItems") >= 0 &&
                sd_bus_message_open_container(call, 'a', "s") >= 0;
    for (const std::string& path : paths)
        made = made && sd_bus_message_append(call, "s", file_uri(path).c_str()) >= 0;
    made = made && sd_bus_message_close_container(call) >= 0 && sd_bus_message_append(call, "s", "") >= 0 &&
           sd_bus_call_async(bus_->get(), &pending.slot, call, on_shown, &pending, 0) >= 0;
    sd_bus_message_unref(call);
    if (!made) {
        asked_.pop_back();
        return open_folder(paths);
    }
    bus_->serve();
}

int FileManager::on_shown(sd_bus_message* answer, void* data, sd_bus_error*) {
    auto* asked = static_cast<Asked*>(data);
    FileManager& owner = *asked->owner;
    if (sd_bus_message_is_method_error(answer, nullptr)) owner.open_folder(asked->paths);
    owner.forget(asked);
    return 0;
}

void FileManager::open_folder(const std::vector<std::string>& paths) {
    try {
        root_.call({"exec", "--", "xdg-open", folder_of(paths.front()), "&"});
    } catch (const std::exception& e) {
        report_background_error(std::string("could not open the folder of the pieces: ") + e.what());
    }
}

void FileManager::forget(Asked* asked) {
    sd_bus_slot_unref(asked->slot);
    asked_.remove_if([asked](const Asked& a) { return &a == asked; });
}

}  // namespace vorlo
