// A desktop notification (org.freedesktop.Notifications) whose action asks
// the file manager to show the pieces (org.freedesktop.FileManager1), or
// opens their folder where no file manager answers; and the window's
// urgency hint, cleared once the window has the focus again. Nothing here
// waits for the bus.

#include "app/done_notice.h"

#include "app/background_error.h"
#include "bus_connection.h"
#include "urgency_hint.h"

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>

namespace vorlo {
namespace {

constexpr const char* attended_command = "vorlo_window_attended";
// Sent as the action's key by notify() and compared in on_action(), so both must use this
// constant.
constexpr const char* show_action = "show-in-folder";

// "file:///home/ana/My%20Videos/talk_part000.mp4"
std::string file_uri(const std::string& path) {
    std::string uri = "file://";
    // Read as unsigned char: a negative value would print as more than two hex digits.
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the closing NUL: a space, 0x20, becomes
            // "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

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

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // "/home/ana/a.mp4" gives "/home/ana"; "/a.mp4" gives "/", as does a name without a slash.
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Tcl and sd-bus hold plain pointers to this object, so it must stay at one address until its
// destructor has withdrawn them.
class DoneNotice::Teller {
public:
    explicit Teller(const TkRoot& root) : root_(root) {
        Tcl_CreateObjCommand(root_.interp(), attended_command, on_attended, this, nullptr);
        // The plus sign adds the command to what the event already runs instead of replacing it.
        root_.call({"bind", ".", "<FocusIn>", std::string("+") + attended_command});
    }
    ~Teller() {
        // Dropping the slots first cancels the callbacks, which point into this object and into
        // calls_. The connection itself closes later, when bus_ is destroyed.
        for (Call& call : calls_) sd_bus_slot_unref(call.slot);
        sd_bus_slot_unref(action_match_);
        sd_bus_slot_unref(closed_match_);
        // The window's only binding of the focus; gone with the window.
        if (root_.call({"winfo", "exists", "."}) == "1") root_.call({"bind", ".", "<FocusIn>", ""});
        Tcl_DeleteCommand(root_.interp(), attended_command);
    }

    // Only while the window is not the active one: whoever looks at it
    // sees the notices already.
    void tell(const DropDone& done) {
        // Tk gives an empty string when no window of this application has the focus.
        if (!root_.call({"focus"}).empty()) return;
        set_urgency_hint(root_, true);
        urgent_ = true;
        notify(done);
    }

private:
    // A call on its way, and what its answer is for.
    struct Call {
        Teller* teller;
        sd_bus_slot* slot = nullptr;
        // For Notify, moved to shown_ once the id is known; for ShowItems, kept to find the folder
        // if the call fails.
        std::vector<std::string> pieces;
    };

    static int on_attended(ClientData data, Tcl_Interp*, int, Tcl_Obj* const*) {
        auto& teller = *static_cast<Teller*>(data);
        // The focus event comes often, so the hint is touched only if tell() has set it.
        if (teller.urgent_) set_urgency_hint(teller.root_, false);
        teller.urgent_ = false;
        return TCL_OK;
    }

    BusConnection* bus() {
        // Opened at the first notification; where that fails, the next one tries again.
        if (!bus_) bus_ = BusConnection::open(BusConnection::Bus::session);
        // Both matches are queued before the first Notify on this connection, and only once, since
        // action_match_ stays set afterwards.
        if (bus_ && !action_match_) {
            sd_bus_match_signal_async(bus_->get(), &action_match_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked", on_action, nullptr, this);
            sd_bus_match_signal_async(bus_->get(), &closed_match_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "NotificationClosed", on_closed, nullptr,
                                      this);
        }
        return bus_.get();
    }

    void notify(const DropDone& done) {
        BusConnection* connection = bus();
        if (!connection) return;  // no session bus: the urgency hint is all
        std::string body = done.first_failure;
        // A single file with pieces names their folder; otherwise the body is the first failure,
        // which may be empty.
        if (done.files == 1 && !done.pieces.empty()) body = "In " + folder_of(done.pieces.front());
        sd_bus_message* call = nullptr;
        // Added before the call is made, because the address of this element is what on_notified()
        // gets as its data.
        Call& pending = calls_.emplace_back(Call{this, nullptr, done.pieces});
        // The chain stops at the first step that fails. Without pieces the action list is empty,
        // so there is nothing to click; with them it holds two strings, the key and its label. The
        // time-out of 0 in the last step takes the connection's default, the 5 seconds set in
        // BusConnection::open().
        const bool made = sd_bus_message_new_method_call(connection->get(), &call, "org.freedesktop.Notifications",
                                                         "/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "Notify") >= 0 &&
                          sd_bus_message_append(call, "susss", "Vorlo Video Cutter", 0u, "vorlo-video-cutter",
                                                done_summary(done).c_str(), escaped_markup(body).c_str()) >= 0 &&
                          (done.pieces.empty() ? sd_bus_message_append(call, "as", 0)
                                               : sd_bus_message_append(call, "as", 2, show_action,
                                                                       DoneNotice::show_in_folder)) >= 0 &&
                          sd_bus_message_append(call, "a{sv}", 2, "urgency", "y", std::uint8_t{1}, "desktop-entry",
                                                "s", "vorlo-video-cutter") >= 0 &&
                          sd_bus_message_append(call, "i", -1) >= 0 &&
                          sd_bus_call_async(connection->get(), &pending.slot, call, on_notified, &pending, 0) >= 0;
        // A queued call keeps a reference of its own, and unref accepts the null left when no
        // message was made.
        sd_bus_message_unref(call);
        if (!made) {
            // The entry just added is still the last one, as no callback has run since.
            calls_.pop_back();
            return report_background_error("could not send the notification that a drop is done");
        }
        // The call is only queued so far; serve() watches for the socket to take it and sets the
        // timer for its time-out.
        connection->serve();
    }

    static int on_notified(sd_bus_message* answer, void* data, sd_bus_error*) {
        auto* call = static_cast<Call*>(data);
        Teller& teller = *call->teller;
        std::uint32_t id = 0;
        if (!sd_bus_message_is_method_error(answer, nullptr) && sd_bus_message_read(answer, "u", &id) >= 0 &&
            !call->pieces.empty()) {
            // The user may click long after this answer, so the pieces are kept under the id that
            // the signals will carry.
            teller.shown_[id] = std::move(call->pieces);
        }
        // Must come last: it destroys the entry that `call` points to.
        teller.forget(call);
        return 0;
    }

    static int on_action(sd_bus_message* signal, void* data, sd_bus_error*) {
        auto& teller = *static_cast<Teller*>(data);
        std::uint32_t id = 0;
        const char* action = nullptr;
        if (sd_bus_message_read(signal, "us", &id, &action) < 0 || std::string(action) != show_action) return 0;
        // The signal can concern another program's notification; an id not in shown_ is ignored.
        if (const auto shown = teller.shown_.find(id); shown != teller.shown_.end())
            teller.show_items(shown->second);
        return 0;
    }

    static int on_closed(sd_bus_message* signal, void* data, sd_bus_error*) {
        std::uint32_t id = 0;
        // A closed notification can no longer be clicked, so its pieces are dropped; an unknown id
        // erases nothing.
        if (sd_bus_message_read(signal, "u", &id) >= 0) static_cast<Teller*>(data)->shown_.erase(id);
        return 0;
    }

    // Reached only from on_action(), so bus_ is open and `pieces` is not empty: on_notified()
    // stores no empty list.
    void show_items(const std::vector<std::string>& pieces) {
        sd_bus_message* call = nullptr;
        Call& pending = calls_.emplace_back(Call{this, nullptr, pieces});
        bool made = sd_bus_message_new_method_call(bus_->get(), &call, "org.freedesktop.FileManager1",
                                                   "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                                   "ShowItems") >= 0 &&
                    sd_bus_message_open_container(call, 'a', "s") >= 0;
        // The number of paths is known only at run time, so the array is opened, filled and closed
        // by hand. After a failure `made` skips the remaining steps.
        for (const std::string& piece : pieces) {
            made = made && sd_bus_message_append(call, "s", file_uri(piece).c_str()) >= 0;
        }
        made = made && sd_bus_message_close_container(call) >= 0 && sd_bus_message_append(call, "s", "") >= 0 &&
               sd_bus_call_async(bus_->get(), &pending.slot, call, on_shown, &pending, 0) >= 0;
        sd_bus_message_unref(call);
        if (!made) {
            calls_.pop_back();
            // `pieces` belongs to shown_, not to the entry just removed, so it can still be read.
            return open_folder(pieces);
        }
        bus_->serve();
    }

    // Without a file manager that answers, the folder opens as a click on
    // it would open it.
    static int on_shown(sd_bus_message* answer, void* data, sd_bus_error*) {
        auto* call = static_cast<Call*>(data);
        Teller& teller = *call->teller;
        if (sd_bus_message_is_method_error(answer, nullptr)) teller.open_folder(call->pieces);
        // Only after open_folder(), which reads the pieces from this entry.
        teller.forget(call);
        return 0;
    }

    void open_folder(const std::vector<std::string>& pieces) {
        try {
            // Opens the folder of the first piece only. The final "&" makes Tcl's exec return at
            // once instead of waiting for the program.
            root_.call({"exec", "--", "xdg-open", folder_of(pieces.front()), "&"});
        } catch (const std::exception& e) {
            report_background_error(std::string("could not open the folder of the pieces: ") + e.what());
        }
    }

    void forget(Call* call) {
        sd_bus_slot_unref(call->slot);
        // Entries are told apart by address, since two calls may carry the same pieces.
        calls_.remove_if([call](const Call& c) { return &c == call; });
    }

    // Must outlive this object, whose destructor still calls it.
    const TkRoot& root_;
    bool urgent_ = false;
    std::unique_ptr<BusConnection> bus_;
    sd_bus_slot* action_match_ = nullptr;
    sd_bus_slot* closed_match_ = nullptr;
    std::list<Call> calls_;                                    // their answers' data: a list keeps each in place
    std::map<std::uint32_t, std::vector<std::string>> shown_;  // the pieces of each notification shown
};

DoneNotice::DoneNotice(const TkRoot& root) : teller_(std::make_unique<Teller>(root)) {}
DoneNotice::~DoneNotice() = default;

void DoneNotice::drop_done(const DropDone& done) { teller_->tell(done); }

}  // namespace vorlo
