#pragma once

#include "bus_connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlo {

// The window's desktop notification (org.freedesktop.Notifications): one
// at a time, each new one in the place of the last, sent with the pieces
// its action shows; a click on that action is handed on with them. Signals
// count only from the daemon that answered, and only for our notification;
// the notification still shown is closed with the window. Knows nothing of
// what showing the pieces means. UI thread only.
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

    // The notification still shown goes, with the window that sent it:
    // nobody would take its action.
    void close();

    static constexpr const char* action = "show-in-folder";

private:
    struct Content {
        std::string summary, body, label;
        std::vector<std::string> pieces;
    };
    // The notification the daemon showed.
    struct Shown {
        std::uint32_t id = 0;
        std::string daemon;  // the unique name that answered
        std::vector<std::string> pieces;
    };

    BusConnection* bus();
    void send(Content content);
    static int on_notified(sd_bus_message* answer, void* data, sd_bus_error*);
    static int on_action(sd_bus_message* signal, void* data, sd_bus_error*);
    static int on_closed(sd_bus_message* signal, void* data, sd_bus_error*);
    bool ours(sd_bus_message* signal, std::uint32_t id) const;

    ActionTaken on_action_;
    std::optional<Shown> shown_;
    // Sent once the Notify on its way is answered, in the place of what it shows.
    std::optional<Content> next_;
    std::vector<std::string> sending_;  // the pieces of the Notify on its way
    // The connection outlives the call and matches on it.
    std::unique_ptr<BusConnection> bus_;
    sd_bus_slot* pending_ = nullptr;
    sd_bus_slot* action_match_ = nullptr;
    sd_bus_slot* closed_match_ = nullptr;
};

}  // namespace vorlo
