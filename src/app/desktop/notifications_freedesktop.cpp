// Notify on the session bus, and the daemon's signals of what became of
// the notification. Nothing here waits for the bus.

#include "notifications.h"

#include "app/background_error.h"
#include "conversion/display_text.h"

#include <unistd.h>

namespace vorlo {
namespace {

constexpr const char* daemon = "org.freedesktop.Notifications";
constexpr const char* daemon_path = "/org/freedesktop/Notifications";
// Far more than a notification shows.
constexpr std::size_t longest_text = 1000;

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
    close();
    sd_bus_slot_unref(pending_);
    sd_bus_slot_unref(action_match_);
    sd_bus_slot_unref(closed_match_);
}

// Sent without a wait for an answer, so that it goes out at once, even
// where the process ends next.
void Notifications::close() {
    next_.reset();
    if (shown_ && bus_) {
        sd_bus_call_method_async(bus_->get(), nullptr, daemon, daemon_path, daemon, "CloseNotification", nullptr,
                                 nullptr, "u", shown_->id);
    }
    shown_.reset();
}

// A bus that went away took the daemon and its notification with it; a
// new connection finds the bus once it is back.
BusConnection* Notifications::bus() {
    if (bus_ && bus_->broken()) {
        action_match_ = sd_bus_slot_unref(action_match_);
        closed_match_ = sd_bus_slot_unref(closed_match_);
        shown_.reset();
        bus_.reset();
    }
    if (!bus_) bus_ = BusConnection::open(BusConnection::Bus::session);
    if (bus_ && !action_match_) {
        // The bus passes on only the daemon's signals; ours() checks those
        // sent to us alone, which no match rule holds back.
        sd_bus_match_signal_async(bus_->get(), &action_match_, daemon, daemon_path, daemon, "ActionInvoked",
                                  on_action, nullptr, this);
        sd_bus_match_signal_async(bus_->get(), &closed_match_, daemon, daemon_path, daemon, "NotificationClosed",
                                  on_closed, nullptr, this);
    }
    return bus_.get();
}

void Notifications::show(const std::string& summary, const std::string& body, const std::string& label,
                         std::vector<std::string> pieces) {
    Content content{one_line(summary, longest_text), one_line(body, longest_text), label, std::move(pieces)};
    if (pending_) {
        next_ = std::move(content);
        return;
    }
    send(std::move(content));
}

// GNOME Shell shows only a notification that names its sender's process.
void Notifications::send(Content content) {
    BusConnection* connection = bus();
    if (!connection) return;
    const std::uint32_t replaced = shown_ ? shown_->id : 0;
    sd_bus_message* call = nullptr;
    const bool made =
        sd_bus_message_new_method_call(connection->get(), &call, daemon, daemon_path, daemon, "Notify") >= 0 &&
        sd_bus_message_append(call, "susss", "Vorlo Video Cutter", replaced, "vorlo-video-cutter",
                              content.summary.c_str(), escaped_markup(content.body).c_str()) >= 0 &&
        (content.pieces.empty() ? sd_bus_message_append(call, "as", 0)
                                : sd_bus_message_append(call, "as", 2, action, content.label.c_str())) >= 0 &&
        sd_bus_message_append(call, "a{sv}", 3, "urgency", "y", std::uint8_t{1}, "desktop-entry", "s",
                              "vorlo-video-cutter", "sender-pid", "x", static_cast<std::int64_t>(getpid())) >= 0 &&
        sd_bus_message_append(call, "i", -1) >= 0 &&
        sd_bus_call_async(connection->get(), &pending_, call, on_notified, this, 0) >= 0;
    sd_bus_message_unref(call);
    if (!made) return report_background_error("could not send the notification that a drop is done");
    sending_ = std::move(content.pieces);
    connection->serve();
}

int Notifications::on_notified(sd_bus_message* answer, void* data, sd_bus_error*) {
    auto& owner = *static_cast<Notifications*>(data);
    owner.pending_ = sd_bus_slot_unref(owner.pending_);
    std::uint32_t id = 0;
    if (!sd_bus_message_is_method_error(answer, nullptr) && sd_bus_message_read(answer, "u", &id) >= 0) {
        owner.shown_ = Shown{id, sd_bus_message_get_sender(answer), std::move(owner.sending_)};
    }
    if (owner.next_) {
        Content next = std::move(*owner.next_);
        owner.next_.reset();
        owner.send(std::move(next));
    }
    return 0;
}

bool Notifications::ours(sd_bus_message* signal, std::uint32_t id) const {
    const char* sender = sd_bus_message_get_sender(signal);
    return shown_ && shown_->id == id && sender && shown_->daemon == sender;
}

int Notifications::on_action(sd_bus_message* signal, void* data, sd_bus_error*) {
    auto& owner = *static_cast<Notifications*>(data);
    std::uint32_t id = 0;
    const char* taken = nullptr;
    if (sd_bus_message_read(signal, "us", &id, &taken) < 0 || std::string(taken) != action) return 0;
    if (owner.ours(signal, id) && !owner.shown_->pieces.empty()) owner.on_action_(owner.shown_->pieces);
    return 0;
}

int Notifications::on_closed(sd_bus_message* signal, void* data, sd_bus_error*) {
    auto& owner = *static_cast<Notifications*>(data);
    std::uint32_t id = 0;
    if (sd_bus_message_read(signal, "u", &id) >= 0 && owner.ours(signal, id)) owner.shown_.reset();
    return 0;
}

}  // namespace vorlo
