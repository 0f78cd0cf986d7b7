// Asks, in turn, logind (system bus), the desktop portal and the screen
// saver (session bus) to keep the computer awake; the first that grants the
// request holds it until release. Every call is answered on the event loop;
// one that is refused or fails passes the request on, and so does one that
// has not answered in five seconds, whose grant, if it ever comes, is given
// back at once. The portal's answer counts only from the portal, on our
// request's path.

#include "app/keep_awake.h"

#include "app/background_error.h"
#include "bus_connection.h"
#include "system/sleep_inhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <list>
#include <vector>

namespace vorlo {
namespace {

constexpr const char* who = SleepInhibitor::who;
constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_request = "org.freedesktop.portal.Request";
constexpr const char* screen_saver_name = "org.freedesktop.ScreenSaver";
constexpr const char* screen_saver_path = "/org/freedesktop/ScreenSaver";
// The answer is awaited however late it comes, to give back what it grants.
constexpr std::uint64_t no_time_limit = UINT64_MAX;

// Who may keep the computer awake, in the order they are asked.
enum class Keeper { logind, portal, screen_saver, none };

Keeper next(Keeper keeper) {
    return keeper == Keeper::logind   ? Keeper::portal
           : keeper == Keeper::portal ? Keeper::screen_saver
                                      : Keeper::none;
}

// What a keeper granted: logind's descriptor, the portal's request, the
// screen saver's cookie.
struct Grant {
    Keeper keeper = Keeper::none;
    int fd = -1;
    std::string request;
    std::uint32_t cookie = 0;
};

// The path the portal gives the request made with `token` by the
// connection named `unique` (":1.42" makes "1_42").
std::string request_path(const char* unique, const std::string& token) {
    std::string sender = unique && *unique == ':' ? unique + 1 : "";
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

// Our own unique name on the bus that `message` came on.
const char* unique_name(sd_bus_message& message) {
    const char* unique = nullptr;
    sd_bus_get_unique_name(sd_bus_message_get_bus(&message), &unique);
    return unique;
}

}  // namespace

class KeepAwake::Holder {
public:
    explicit Holder(std::function<void()> unheld) : unheld_(std::move(unheld)) {}
    ~Holder() {
        stop_waiting();
        give_back(held_);
        for (Ask& ask : asks_) sd_bus_slot_unref(ask.call);
        sd_bus_slot_unref(response_match_);
    }

    // A new reason is asked for anew; what holds now holds until the new
    // request is granted. A grant lost with its bus is asked for again.
    void hold(const std::string& reason) {
        wanted_ = reason;
        if (held_.keeper != Keeper::none && !bus_alive(held_.keeper)) {
            held_ = {};
            bus_lost_ = true;
        }
        if (current_ || (reason == asked_ && (held_.keeper != Keeper::none || !bus_lost_))) return;
        asked_ = reason;
        ask(Keeper::logind);
    }

    // What is asked for meanwhile is given back when granted.
    void release() {
        wanted_.clear();
        asked_.clear();
        give_back(held_);
        held_ = {};
    }

private:
    // One call to one keeper, from the call to its answer, however late.
    struct Ask {
        Holder* holder;
        Keeper keeper;
        std::string reason;
        sd_bus_slot* call = nullptr;
        bool given_up = false;  // passed over: what it grants later is given back
        // The portal's: the token that names our request, then the
        // portal's unique name and its request once it answered, and the
        // Responses that came before that answer. A portal that does not
        // name its request after our token sends them on another path,
        // which only its answer tells.
        struct Early {
            std::string sender, path;
            std::uint32_t code;
        };
        std::string token, portal, request;
        std::vector<Early> early;
    };

    // logind's inhibitor lasts while its descriptor is open, whatever
    // becomes of the bus; the others' while our connection to them does.
    bool bus_alive(Keeper keeper) const { return keeper == Keeper::logind || (session_ && !session_->broken()); }

    BusConnection* bus(BusConnection::Bus which) {
        auto& connection = which == BusConnection::Bus::system ? system_ : session_;
        if (connection && connection->broken()) {
            bus_lost_ = true;
            if (which == BusConnection::Bus::session) response_match_ = sd_bus_slot_unref(response_match_);
            connection.reset();
        }
        if (!connection) connection = BusConnection::open(which);
        return connection.get();
    }

    // Once released, nobody more is asked: a keeper passed over after the
    // conversion ended would only be granted what is then given back.
    void ask(Keeper keeper) {
        if (wanted_.empty()) {
            current_ = nullptr;
            return;
        }
        if (keeper == Keeper::none) return nobody_holds();
        Ask& asked = asks_.emplace_back(Ask{this, keeper, asked_, nullptr, false, {}, {}, {}, {}});
        current_ = &asked;
        const bool sent = keeper == Keeper::logind   ? ask_logind(asked)
                          : keeper == Keeper::portal ? ask_portal(asked)
                                                     : ask_screen_saver(asked);
        if (!sent) {
            forget(&asked);
            return ask(next(keeper));
        }
        wait_for_answer();
    }

    bool ask_logind(Ask& asked) {
        BusConnection* connection = bus(BusConnection::Bus::system);
        sd_bus_message* call = nullptr;
        const bool sent =
            connection &&
            sd_bus_message_new_method_call(connection->get(), &call, "org.freedesktop.login1",
                                           "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                           "Inhibit") >= 0 &&
            sd_bus_message_append(call, "ssss", "sleep:idle", who, asked.reason.c_str(), "block") >= 0 &&
            send(*connection, call, asked);
        sd_bus_message_unref(call);
        return sent;
    }

    // The portal answers with a request, which says later (its Response
    // signal) whether the inhibitor was granted: 0 is yes. The token names
    // the request's path before the portal answers, so that a Response
    // that comes first is not lost.
    bool ask_portal(Ask& asked) {
        BusConnection* connection = bus(BusConnection::Bus::session);
        if (!connection) return false;
        if (!response_match_ &&
            sd_bus_match_signal_async(connection->get(), &response_match_, portal_name, nullptr, portal_request,
                                      "Response", on_response, nullptr, this) < 0) {
            return false;
        }
        asked.token = "vorlo" + std::to_string(++tokens_);
        constexpr std::uint32_t suspend_and_idle = 4 | 8;
        sd_bus_message* call = nullptr;
        const bool sent = sd_bus_message_new_method_call(connection->get(), &call, portal_name,
                                                         "/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Inhibit", "Inhibit") >= 0 &&
                          sd_bus_message_append(call, "su", "", suspend_and_idle) >= 0 &&
                          sd_bus_message_append(call, "a{sv}", 2, "handle_token", "s", asked.token.c_str(),
                                                "reason", "s", asked.reason.c_str()) >= 0 &&
                          send(*connection, call, asked);
        sd_bus_message_unref(call);
        return sent;
    }

    bool ask_screen_saver(Ask& asked) {
        BusConnection* connection = bus(BusConnection::Bus::session);
        sd_bus_message* call = nullptr;
        const bool sent = connection &&
                          sd_bus_message_new_method_call(connection->get(), &call, screen_saver_name,
                                                         screen_saver_path, screen_saver_name, "Inhibit") >= 0 &&
                          sd_bus_message_append(call, "ss", who, asked.reason.c_str()) >= 0 &&
                          send(*connection, call, asked);
        sd_bus_message_unref(call);
        return sent;
    }

    static bool send(BusConnection& connection, sd_bus_message* call, Ask& asked) {
        if (sd_bus_call_async(connection.get(), &asked.call, call, on_answer, &asked, no_time_limit) < 0)
            return false;
        connection.serve();
        return true;
    }

    // However the bus behaves (one that takes the connection and never
    // answers keeps its own time-outs from running), a keeper that has not
    // answered in time is passed over.
    void wait_for_answer() {
        stop_waiting();
        due_ = Tcl_CreateTimerHandler(BusConnection::call_timeout_usec / 1000, on_no_answer, this);
    }

    void stop_waiting() {
        if (due_) Tcl_DeleteTimerHandler(due_);
        due_ = nullptr;
    }

    // A portal request that has not said whether it was granted may still
    // be: it is closed now.
    static void on_no_answer(ClientData data) {
        auto& holder = *static_cast<Holder*>(data);
        holder.due_ = nullptr;
        Ask& asked = *holder.current_;
        const Keeper passed_over = asked.keeper;
        holder.current_ = nullptr;
        asked.given_up = true;
        if (!asked.request.empty()) {
            holder.give_back(Grant{Keeper::portal, -1, asked.request, 0});
            holder.forget(&asked);
        }
        holder.ask(next(passed_over));
    }

    static int on_answer(sd_bus_message* answer, void* data, sd_bus_error*) {
        auto& asked = *static_cast<Ask*>(data);
        Holder& holder = *asked.holder;
        asked.call = sd_bus_slot_unref(asked.call);
        const bool refused = sd_bus_message_is_method_error(answer, nullptr);
        if (asked.given_up) {
            if (!refused) holder.give_back(holder.granted(asked, answer));
            holder.forget(&asked);
            return 0;
        }
        holder.stop_waiting();
        if (asked.keeper == Keeper::portal && !refused) return holder.on_portal_request(asked, answer);
        const Grant grant = refused ? Grant{} : holder.granted(asked, answer);
        const Keeper answered = asked.keeper;
        holder.forget(&asked);
        if (grant.keeper == Keeper::none) {
            holder.ask(next(answered));
        } else {
            holder.settle(grant);
        }
        return 0;
    }

    // What an answer grants; none where it holds nothing readable. logind's
    // descriptor is kept only by a copy: what is not copied closes with
    // the answer.
    Grant granted(const Ask& asked, sd_bus_message* answer) const {
        Grant grant{asked.keeper, -1, {}, 0};
        switch (asked.keeper) {
            case Keeper::logind: {
                int fd = -1;
                if (asked.given_up || sd_bus_message_read(answer, "h", &fd) < 0) return {};
                grant.fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
                return grant.fd >= 0 ? grant : Grant{};
            }
            case Keeper::portal: {
                const char* request = nullptr;
                if (sd_bus_message_read(answer, "o", &request) < 0) return {};
                grant.request = request;
                return grant;
            }
            case Keeper::screen_saver:
                return sd_bus_message_read(answer, "u", &grant.cookie) < 0 ? Grant{} : grant;
            case Keeper::none:
                break;
        }
        return {};
    }

    // The portal took the request; its Response says whether it granted it,
    // unless one came from it first.
    int on_portal_request(Ask& asked, sd_bus_message* answer) {
        const Grant request = granted(asked, answer);
        const char* sender = sd_bus_message_get_sender(answer);
        if (request.keeper == Keeper::none || !sender) {
            forget(&asked);
            ask(Keeper::screen_saver);
            return 0;
        }
        asked.portal = sender;
        asked.request = request.request;
        const std::string ours = request_path(unique_name(*answer), asked.token);
        for (const Ask::Early& early : asked.early) {
            if (early.sender == asked.portal && (early.path == ours || early.path == asked.request)) {
                return on_portal_response(asked, early.code), 0;
            }
        }
        asked.early.clear();
        wait_for_answer();
        return 0;
    }

    static int on_response(sd_bus_message* signal, void* data, sd_bus_error*) {
        auto& holder = *static_cast<Holder*>(data);
        Ask* asked = holder.current_;
        const char* sender = sd_bus_message_get_sender(signal);
        const char* path = sd_bus_message_get_path(signal);
        std::uint32_t code = 1;
        if (!asked || asked->keeper != Keeper::portal || !sender || !path ||
            sd_bus_message_read(signal, "u", &code) < 0) {
            return 0;
        }
        const bool ours = path == request_path(unique_name(*signal), asked->token);
        if (asked->request.empty()) {
            asked->early.push_back({sender, path, code});
        } else if (sender == asked->portal && (ours || path == asked->request)) {
            holder.stop_waiting();
            holder.on_portal_response(*asked, code);
        }
        return 0;
    }

    // Refused, or granted and then refused (as some portals do): the
    // screen saver is asked.
    void on_portal_response(Ask& asked, std::uint32_t code) {
        const Grant grant{Keeper::portal, -1, asked.request, 0};
        forget(&asked);
        if (code != 0) return ask(Keeper::screen_saver);
        settle(grant);
    }

    // The grant is kept if still wanted, in the place of what held before;
    // a reason that changed meanwhile is asked for anew.
    void settle(const Grant& grant) {
        current_ = nullptr;
        if (wanted_.empty()) return give_back(grant);
        give_back(held_);
        held_ = grant;
        bus_lost_ = false;
        if (wanted_ != asked_) hold(wanted_);
    }

    // Whatever still holds goes on holding.
    void nobody_holds() {
        current_ = nullptr;
        if (wanted_.empty() || held_.keeper != Keeper::none) return;
        if (!told_) {
            told_ = true;
            report_background_error(std::string(KeepAwake::unheld_text) +
                                    ": neither logind, the desktop portal nor the screen saver keeps it awake");
        }
        unheld_();
    }

    // Where its bus has gone, so has what it held.
    void give_back(const Grant& grant) {
        if (grant.fd >= 0) close(grant.fd);
        if (!session_ || session_->broken()) return;
        if (grant.keeper == Keeper::portal) {
            sd_bus_call_method_async(session_->get(), nullptr, portal_name, grant.request.c_str(), portal_request,
                                     "Close", nullptr, nullptr, "");
        } else if (grant.keeper == Keeper::screen_saver) {
            sd_bus_call_method_async(session_->get(), nullptr, screen_saver_name, screen_saver_path,
                                     screen_saver_name, "UnInhibit", nullptr, nullptr, "u", grant.cookie);
        } else {
            return;
        }
        session_->serve();
    }

    void forget(Ask* asked) {
        sd_bus_slot_unref(asked->call);
        if (current_ == asked) current_ = nullptr;
        asks_.remove_if([asked](const Ask& a) { return &a == asked; });
    }

    std::function<void()> unheld_;
    std::string wanted_;  // the reason now; empty once released
    std::string asked_;   // the reason last asked for
    bool bus_lost_ = false;
    bool told_ = false;
    unsigned tokens_ = 0;
    Grant held_;
    // The connections outlive the calls and matches on them.
    std::unique_ptr<BusConnection> system_, session_;
    std::list<Ask> asks_;     // their answers' data: a list keeps each in place
    Ask* current_ = nullptr;  // the one asked now, given until `due_` to answer
    sd_bus_slot* response_match_ = nullptr;
    Tcl_TimerToken due_ = nullptr;
};

KeepAwake::KeepAwake(std::function<void()> unheld) : holder_(std::make_unique<Holder>(std::move(unheld))) {}
KeepAwake::~KeepAwake() = default;

void KeepAwake::hold(const std::string& reason) { holder_->hold(reason); }
void KeepAwake::release() { holder_->release(); }

}  // namespace vorlo
