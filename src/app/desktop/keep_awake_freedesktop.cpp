// Asks, in turn, logind (system bus), the desktop portal and the screen
// saver (session bus) to keep the computer awake; the first that takes the
// request holds it until release. Every call is answered on the event
// loop; one that is refused, fails or times out passes the request on.

#include "app/keep_awake.h"

#include "app/background_error.h"
#include "bus_connection.h"
#include "system/sleep_inhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

namespace vorlo {
namespace {

constexpr const char* who = SleepInhibitor::who;

// Who may keep the computer awake, in the order they are asked.
enum class Keeper { logind, portal, screen_saver, none };

}  // namespace

class KeepAwake::Holder {
public:
    explicit Holder(std::function<void()> unheld) : unheld_(std::move(unheld)) {}
    ~Holder() {
        stop_waiting();
        drop();
        sd_bus_slot_unref(pending_);
        sd_bus_slot_unref(response_match_);
    }

    void hold(const std::string& reason) {
        wanted_ = true;
        if (asking_ || holds()) return;
        reason_ = reason;
        ask(Keeper::logind);
    }

    // While a keeper is asked, its answer is dropped when it comes.
    void release() {
        wanted_ = false;
        if (!asking_) drop();
    }

private:
    bool holds() const { return logind_fd_ >= 0 || !portal_request_.empty() || screen_saver_cookie_; }

    BusConnection* bus(BusConnection::Bus which) {
        auto& connection = which == BusConnection::Bus::system ? system_ : session_;
        if (!connection) connection = BusConnection::open(which);
        return connection.get();
    }

    void ask(Keeper keeper) {
        asking_ = true;
        keeper_ = keeper;
        switch (keeper) {
            case Keeper::logind:
                return call(BusConnection::Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "Inhibit", "ssss", "sleep:idle", who,
                            reason_.c_str(), "block");
            case Keeper::portal:
                return ask_portal();
            case Keeper::screen_saver:
                return call(BusConnection::Bus::session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                            "org.freedesktop.ScreenSaver", "Inhibit", "ss", who, reason_.c_str());
            case Keeper::none:
                asking_ = false;
                if (!told_) {
                    told_ = true;
                    report_background_error(std::string(KeepAwake::unheld_text) +
                                            ": neither logind, the desktop portal nor the screen saver keeps it awake");
                    unheld_();
                }
                return;
        }
    }

    template <typename... Args>
    void call(BusConnection::Bus which, const char* destination, const char* path, const char* interface,
              const char* member, const char* types, Args... args) {
        BusConnection* connection = bus(which);
        if (!connection || sd_bus_call_method_async(connection->get(), &pending_, destination, path, interface,
                                                    member, on_answer, this, types, args...) < 0) {
            return ask(next(keeper_));
        }
        connection->serve();
        wait_for_answer();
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

    // A portal that granted the request later would hold it for good: it
    // is closed when passed over.
    static void on_no_answer(ClientData data) {
        auto& holder = *static_cast<Holder*>(data);
        holder.due_ = nullptr;
        holder.pending_ = sd_bus_slot_unref(holder.pending_);
        holder.close_portal_request();
        holder.ask(next(holder.keeper_));
    }

    // The portal answers with a request, which says later (its Response
    // signal) whether the inhibitor was granted: 0 is yes.
    void ask_portal() {
        BusConnection* connection = bus(BusConnection::Bus::session);
        if (!connection) return ask(Keeper::screen_saver);
        if (!response_match_ &&
            sd_bus_match_signal_async(connection->get(), &response_match_, "org.freedesktop.portal.Desktop", nullptr,
                                      "org.freedesktop.portal.Request", "Response", on_portal_response, nullptr,
                                      this) < 0) {
            return ask(Keeper::screen_saver);
        }
        constexpr std::uint32_t suspend_and_idle = 4 | 8;
        sd_bus_message* call = nullptr;
        const bool made =
            sd_bus_message_new_method_call(connection->get(), &call, "org.freedesktop.portal.Desktop",
                                           "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit",
                                           "Inhibit") >= 0 &&
            sd_bus_message_append(call, "su", "", suspend_and_idle) >= 0 &&
            sd_bus_message_append(call, "a{sv}", 1, "reason", "s", reason_.c_str()) >= 0 &&
            sd_bus_call_async(connection->get(), &pending_, call, on_answer, this, 0) >= 0;
        sd_bus_message_unref(call);
        if (!made) return ask(Keeper::screen_saver);
        connection->serve();
        wait_for_answer();
    }

    static Keeper next(Keeper keeper) {
        return keeper == Keeper::logind ? Keeper::portal
               : keeper == Keeper::portal ? Keeper::screen_saver
                                          : Keeper::none;
    }

    static int on_answer(sd_bus_message* answer, void* data, sd_bus_error*) {
        auto& holder = *static_cast<Holder*>(data);
        holder.pending_ = sd_bus_slot_unref(holder.pending_);
        holder.stop_waiting();
        if (sd_bus_message_is_method_error(answer, nullptr) || !holder.take(answer)) {
            holder.ask(next(holder.keeper_));
            return 0;
        }
        // A portal that never says whether it granted the request has not.
        if (holder.keeper_ == Keeper::portal) {
            holder.wait_for_answer();
        } else {
            holder.settle();
        }
        return 0;
    }

    // What the keeper's answer holds: logind's descriptor, the portal's
    // request, the screen saver's cookie.
    bool take(sd_bus_message* answer) {
        switch (keeper_) {
            case Keeper::logind: {
                int fd = -1;
                if (sd_bus_message_read(answer, "h", &fd) < 0) return false;
                logind_fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
                return logind_fd_ >= 0;
            }
            case Keeper::portal: {
                const char* request = nullptr;
                if (sd_bus_message_read(answer, "o", &request) < 0) return false;
                portal_request_ = request;
                return true;
            }
            case Keeper::screen_saver: {
                std::uint32_t cookie = 0;
                if (sd_bus_message_read(answer, "u", &cookie) < 0) return false;
                screen_saver_cookie_ = cookie;
                return true;
            }
            case Keeper::none:
                break;
        }
        return false;
    }

    static int on_portal_response(sd_bus_message* signal, void* data, sd_bus_error*) {
        auto& holder = *static_cast<Holder*>(data);
        if (holder.portal_request_.empty() || holder.portal_request_ != sd_bus_message_get_path(signal) ||
            !holder.due_) {
            return 0;
        }
        holder.stop_waiting();
        std::uint32_t response = 1;
        sd_bus_message_read(signal, "u", &response);
        if (response != 0) {
            // Accepted, then refused: as if refused at once.
            holder.portal_request_.clear();
            holder.ask(Keeper::screen_saver);
        } else {
            holder.settle();
        }
        return 0;
    }

    // The answer is in: kept if still wanted, else given back at once.
    void settle() {
        asking_ = false;
        if (!wanted_) drop();
    }

    void close_portal_request() {
        if (!portal_request_.empty() && session_) {
            sd_bus_call_method_async(session_->get(), nullptr, "org.freedesktop.portal.Desktop",
                                     portal_request_.c_str(), "org.freedesktop.portal.Request", "Close", nullptr,
                                     nullptr, "");
            session_->serve();
        }
        portal_request_.clear();
    }

    void drop() {
        if (logind_fd_ >= 0) close(logind_fd_);
        logind_fd_ = -1;
        close_portal_request();
        if (screen_saver_cookie_ && session_) {
            sd_bus_call_method_async(session_->get(), nullptr, "org.freedesktop.ScreenSaver",
                                     "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "UnInhibit",
                                     nullptr, nullptr, "u", *screen_saver_cookie_);
            session_->serve();
        }
        screen_saver_cookie_.reset();
    }

    std::function<void()> unheld_;
    std::string reason_;
    bool wanted_ = false;
    bool asking_ = false;
    bool told_ = false;
    Keeper keeper_ = Keeper::logind;
    int logind_fd_ = -1;
    std::string portal_request_;
    std::optional<std::uint32_t> screen_saver_cookie_;
    // The connections outlive the calls and matches on them.
    std::unique_ptr<BusConnection> system_, session_;
    sd_bus_slot* pending_ = nullptr;
    sd_bus_slot* response_match_ = nullptr;
    Tcl_TimerToken due_ = nullptr;  // the keeper asked has until then to answer
};

KeepAwake::KeepAwake(std::function<void()> unheld) : holder_(std::make_unique<Holder>(std::move(unheld))) {}
KeepAwake::~KeepAwake() = default;

void KeepAwake::hold(const std::string& reason) { holder_->hold(reason); }
void KeepAwake::release() { holder_->release(); }

}  // namespace vorlo
