// Notify on the session bus, and the daemon's signals of what became of
// each notification. Nothing here waits for the bus.

#include "notifications.h"

#include "app/background_error.h"

namespace vorlo {
namespace {

constexpr const char* daemon = "org.freedesktop.Notifications";
constexpr const char* daemon_path = "/org/freedesktop/Notifications";

// Notification bodies may be read as markup.
std::string escaped_markup(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

}  // namespace

Notifications::Notifications(ActionTaken on_action) : on_action_(std::move(on_action)) {}

Notifications::~Notifications() {
    for (Sent& sent : sent_) sd_bus_slot_unref(sent.slot);
    sd_bus_slot_unref(action_match_);
    sd_bus_slot_unref(closed_match_);
}

BusConnection* Notifications::bus() {
    if (!bus_) bus_ = BusConnection::open(BusConnection::Bus::session);
    if (bus_ && !action_match_) {
        sd_bus_match_signal_async(bus_->get(), &action_match_, nullptr, daemon_path, daemon, "ActionInvoked",
                                  on_action, nullptr, this);
        sd_bus_match_signal_async(bus_->get(), &closed_match_, nullptr, daemon_path, daemon, "NotificationClosed",
                                  on_closed, nullptr, this);
    }
    return bus_.get();
}

void Notifications::show(const std::string& summary, const std::string& body, const std::string& label,
                         std::vector<std::string> pieces) {
    BusConnection* connection = bus();
    if (!connection) return;
    sd_bus_message* call = nullptr;
    Sent& pending = sent_.emplace_back(Sent{this, nullptr, std::move(pieces)});
    const bool made =
        sd_bus_message_new_method_call(connection->get(), &call, daemon, daemon_path, daemon, "Notify") >= 0 &&
        sd_bus_message_append(call, "susss", "Vorlo Video Cutter", 0u, "vorlo-video-cutter", summary.c_str(),
                              escaped_markup(body).c_str()) >= 0 &&
        (pending.pieces.empty() ? sd_bus_message_append(call, "as", 0)
                                : sd_bus_message_append(call, "as", 2, action, label.c_str())) >= 0 &&
        sd_bus_message_append(call, "a{sv}", 2, "urgency", "y", std::uint8_t{1}, "desktop-entry", "s",
                              "vorlo-video-cutter") >= 0 &&
        sd_bus_message_append(call, "i", -1) >= 0 &&
        sd_bus_call_async(connection->get(), &pending.slot, call, on_notified, &pending, 0) >= 0;
    sd_bus_message_unref(call);
    if (!made) {
        sent_.pop_back();
        return report_background_error("could not send the notification that a drop is done");
    }
    connection->serve();
}

int Notifications::on_notified(sd_bus_message* answer, void* data, sd_bus_error*) {
    auto* sent = static_cast<Sent*>(data);
    Notifications& owner = *sent->owner;
    std::uint32_t id = 0;
    if (!sd_bus_message_is_method_error(answer, nullptr) && sd_bus_message_read(answer, "u", &id) >= 0 &&
        !sent->pieces.empty()) {
        owner.shown_[id] = std::move(sent->pieces);
    }
    owner.forget(sent);
    return 0;
}

int Notifications::on_action(sd_bus_message* signal, void* data, sd_bus_error*) {
    auto& owner = *static_cast<Notifications*>(data);
    std::uint32_t id = 0;
    const char* taken = nullptr;
    if (sd_bus_message_read(signal, "us", &id, &taken) < 0 || std::string(taken) != action) return 0;
    if (const auto shown = owner.shown_.find(id); shown != owner.shown_.end()) owner.on_action_(shown->second);
    return 0;
}

int Notifications::on_closed(sd_bus_message* signal, void* data, sd_bus_error*) {
    std::uint32_t id = 0;
    if (sd_bus_message_read(signal, "u", &id) >= 0) static_cast<Notifications*>(data)->shown_.erase(id);
    return 0;
}

void Notifications::forget(Sent* sent) {
    sd_bus_slot_unref(sent->slot);
    sent_.remove_if([sent](const Sent& s) { return &s == sent; });
}

}  // namespace vorlo
