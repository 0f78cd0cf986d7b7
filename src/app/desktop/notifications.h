#pragma once

#include "bus_connection.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorlo {

// The window's desktop notifications (org.freedesktop.Notifications): each
// one sent with the pieces its action shows, and a click on that action
// handed on with them. Knows nothing of what showing them means. UI thread
// only.
class Notifications {
public:
    using ActionTaken = std::function<void(const std::vector<std::string>& pieces)>;

    explicit Notifications(ActionTaken on_action);
    ~Notifications();

    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // With the action `label` where there are `pieces` to show. Sent
    // without waiting; where there is no session bus, nothing is shown.
    void show(const std::string& summary, const std::string& body, const std::string& label,
              std::vector<std::string> pieces);

    static constexpr const char* action = "show-in-folder";

private:
    // A Notify on its way, and the pieces of its notification.
    struct Sent {
        Notifications* owner;
        sd_bus_slot* slot = nullptr;
        std::vector<std::string> pieces;
    };

    BusConnection* bus();
    static int on_notified(sd_bus_message* answer, void* data, sd_bus_error*);
    static int on_action(sd_bus_message* signal, void* data, sd_bus_error*);
    static int on_closed(sd_bus_message* signal, void* data, sd_bus_error*);
    void forget(Sent* sent);

    ActionTaken on_action_;
    // The connection outlives the calls and matches on it.
    std::unique_ptr<BusConnection> bus_;
    sd_bus_slot* action_match_ = nullptr;
    sd_bus_slot* closed_match_ = nullptr;
    std::list<Sent> sent_;                                     // their answers' data: a list keeps each in place
    std::map<std::uint32_t, std::vector<std::string>> shown_;  // the pieces of each notification shown
};

}  // namespace vorlo
