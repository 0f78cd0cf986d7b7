// The channel is a Unix socket in a folder of the user's runtime folder
// that only the user may enter, one socket per display; the window checks
// that each peer is the same user before it reads a byte.

#include "app/instance_channel.h"

#include "app/background_error.h"
#include "app/display_key.h"
#include "app/open_request.h"
#include "app/platform.h"

#include <tcl.h>

#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace vorlo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto answer_limit = std::chrono::seconds(1);
constexpr int request_limit_ms = 2000;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

bool owned_by_this_user(const struct stat& info) { return info.st_uid == geteuid(); }

// A socket of this user's: the only kind of file at the channel's address
// that a start may talk to or remove.
bool is_own_socket(const fs::path& address) {
    struct stat info {};
    return lstat(address.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && owned_by_this_user(info);
}

// Where the windows of this user on this computer meet: the session's
// runtime folder, or, without one (su, a bare window manager, some
// containers), a folder of the user's own in the temporary folder, known
// by the user's id. Made if `create`.
std::optional<fs::path> meeting_folder(bool create) {
    const std::string runtime = platform::environment_variable("XDG_RUNTIME_DIR");
    if (runtime.starts_with('/')) return platform::private_folder(fs::path(runtime) / "vorlo-video-cutter", create);
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    if (ec) return std::nullopt;
    return platform::private_folder(temporary / ("vorlo-video-cutter-" + std::to_string(geteuid())), create);
}

// One channel per display: windows on another display are not this one's.
std::optional<fs::path> channel_address(bool create) {
    const char* display = std::getenv("DISPLAY");
    const std::string key = display_key(display ? display : "");
    if (key.empty()) return std::nullopt;
    const auto folder = meeting_folder(create);
    if (!folder) return std::nullopt;
    return *folder / ("display-" + key);
}

std::optional<sockaddr_un> socket_address(const fs::path& address) {
    sockaddr_un result{};
    result.sun_family = AF_UNIX;
    if (address.native().size() >= sizeof(result.sun_path)) return std::nullopt;
    std::memcpy(result.sun_path, address.c_str(), address.native().size() + 1);
    return result;
}

Fd connect_to(const fs::path& address) {
    const auto target = socket_address(address);
    if (!target) return Fd();
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid() || connect(fd.get(), reinterpret_cast<const sockaddr*>(&*target), sizeof(*target)) != 0) {
        return Fd();
    }
    return fd;
}

// Waits until `fd` is ready for `events`; false at the deadline.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    return poll(&entry, 1, static_cast<int>(left)) > 0;
}

bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
        } else if (errno != EAGAIN || !wait_ready(fd, POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

// Reads `count` bytes, or what came before the peer closed or the deadline.
std::string receive_exactly(int fd, std::size_t count, Clock::time_point deadline) {
    std::string received;
    char buffer[64];
    while (received.size() < count) {
        const ssize_t got = recv(fd, buffer, std::min(sizeof buffer, count - received.size()), 0);
        if (got == 0) break;
        if (got > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EAGAIN || !wait_ready(fd, POLLIN, deadline)) {
            break;
        }
    }
    return received;
}

}  // namespace

bool hand_to_open_window(const OpenRequest& files) {
    const auto address = channel_address(false);
    if (!address || !is_own_socket(*address)) return false;
    const std::string request = encode_open_request(files);
    if (request.size() > largest_open_request) return false;
    const Fd fd = connect_to(*address);
    if (!fd.valid()) return false;
    const auto deadline = Clock::now() + answer_limit;
    if (!send_all(fd.get(), request, deadline) ||
        receive_exactly(fd.get(), open_request_taken.size(), deadline) != std::string(open_request_taken)) {
        return false;  // given up: the window drops the request unconfirmed
    }
    return send_all(fd.get(), open_request_confirmed, Clock::now() + answer_limit);
}

namespace {

class Channel;

// One later start's request, read as it arrives while the event loop runs:
// the request, the window's answer, the start's confirmation.
class Connection {
public:
    Connection(Channel& channel, Fd socket);
    ~Connection() {
        Tcl_DeleteTimerHandler(timer_);
        Tcl_DeleteFileHandler(fd_.get());
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

private:
    // Ends this connection; nothing of it may be touched afterwards.
    void drop();
    void drop_saying(const std::string& why) {
        report_background_error("ignored " + why);
        drop();
    }

    static void on_timeout(ClientData self) {
        static_cast<Connection*>(self)->drop_saying("a start on the instance channel that did not finish within 2 s");
    }
    static void on_readable(ClientData self, int /*mask*/) { static_cast<Connection*>(self)->read_some(); }

    void read_some();
    void request_read();
    void confirmation_read();

    Channel& channel_;
    Fd fd_;
    Tcl_TimerToken timer_;
    std::string received_;
    std::optional<OpenRequest> taken_;  // answered, waiting for the confirmation
};

// The listening socket and the connections it has taken, a bounded number
// at a time: the rest wait in the kernel's backlog, and no descriptor is
// ever beyond what the event loop's select() can watch.
class Channel {
public:
    static constexpr std::size_t most_connections = 16;

    void listen_for_connections() {
        Tcl_CreateFileHandler(listening.get(), TCL_READABLE, &Channel::on_connection, this);
    }
    void stop() {
        Tcl_DeleteFileHandler(listening.get());
        connections_.clear();
    }

    // Called by a connection that has ended.
    void end(int fd) {
        connections_.erase(fd);
        if (full_ && connections_.size() < most_connections) {
            full_ = false;
            listen_for_connections();
        }
    }

    InstanceListener::OpenFiles open_files;
    Fd listening;
    fs::path address;
    struct stat bound {};

private:
    static void on_connection(ClientData self, int /*mask*/) { static_cast<Channel*>(self)->accept_all(); }

    void accept_all() {
        while (connections_.size() < most_connections) {
            Fd peer(accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!peer.valid()) return;
            if (peer.get() >= FD_SETSIZE) {
                report_background_error("ignored a start on the instance channel: too many files open");
                continue;
            }
            ucred credentials{};
            socklen_t size = sizeof credentials;
            if (getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
                credentials.uid != geteuid()) {
                report_background_error("ignored a start of another user on the instance channel");
                continue;
            }
            const int fd = peer.get();
            connections_[fd] = std::make_unique<Connection>(*this, std::move(peer));
        }
        full_ = true;
        Tcl_DeleteFileHandler(listening.get());
    }

    std::map<int, std::unique_ptr<Connection>> connections_;
    bool full_ = false;
};

Connection::Connection(Channel& channel, Fd socket) : channel_(channel), fd_(std::move(socket)) {
    Tcl_CreateFileHandler(fd_.get(), TCL_READABLE, &Connection::on_readable, this);
    timer_ = Tcl_CreateTimerHandler(request_limit_ms, &Connection::on_timeout, this);
}

void Connection::drop() { channel_.end(fd_.get()); }

void Connection::read_some() {
    char buffer[65536];
    for (;;) {
        const ssize_t got = recv(fd_.get(), buffer, sizeof buffer, 0);
        if (got > 0) {
            if (received_.size() + static_cast<std::size_t>(got) > largest_open_request) {
                return drop_saying("a request on the instance channel larger than 1 MiB");
            }
            received_.append(buffer, static_cast<std::size_t>(got));
            if (!taken_ && is_whole_open_request(received_)) return request_read();
            if (taken_ && received_.size() >= open_request_confirmed.size()) return confirmation_read();
        } else if (got == 0) {
            // An empty request is another window asking whether this one listens.
            if (!taken_ && received_.empty()) return drop();
            return taken_ ? drop_saying("a request on the instance channel whose start gave up waiting")
                          : drop_saying("a message on the instance channel that is not a list of files");
        } else if (errno == EAGAIN) {
            return;  // the rest when it arrives
        } else if (errno != EINTR) {
            return drop();
        }
    }
}

void Connection::request_read() {
    taken_ = decode_open_request(received_);
    received_.clear();
    if (!taken_) return drop_saying("a message on the instance channel that is not a list of files");
    if (send(fd_.get(), open_request_taken.data(), open_request_taken.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(open_request_taken.size())) {
        return drop_saying("a request on the instance channel whose start gave up waiting");
    }
}

void Connection::confirmation_read() {
    if (received_ != open_request_confirmed) {
        return drop_saying("a request on the instance channel that was not confirmed");
    }
    const OpenRequest request = std::move(*taken_);
    InstanceListener::OpenFiles& open = channel_.open_files;
    drop();
    try {
        open(request);
    } catch (const std::exception& e) {
        report_background_error(e.what());
    }
}

}  // namespace

struct InstanceListener::Channel : vorlo::Channel {};

namespace {

// Another window listens when a connection is taken; a socket left by a
// window that ended without closing takes none and is removed.
bool bind_channel(int fd, const fs::path& address) {
    const auto target = socket_address(address);
    if (!target) return false;
    const auto bind_to = [&] {
        return bind(fd, reinterpret_cast<const sockaddr*>(&*target), sizeof(*target)) == 0;
    };
    if (bind_to()) return true;
    if (errno != EADDRINUSE || connect_to(address).valid()) return false;
    if (!is_own_socket(address)) return false;
    unlink(address.c_str());
    return bind_to();
}

}  // namespace

InstanceListener::InstanceListener() {
    const auto address = channel_address(true);
    if (!address) return;
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid() || !bind_channel(fd.get(), *address)) return;
    auto channel = std::make_unique<Channel>();
    if (chmod(address->c_str(), 0600) != 0 || stat(address->c_str(), &channel->bound) != 0 ||
        listen(fd.get(), SOMAXCONN) != 0) {
        report_background_error("later starts cannot reach this window: " + std::string(std::strerror(errno)));
        unlink(address->c_str());
        return;
    }
    channel->listening = std::move(fd);
    channel->address = *address;
    channel_ = std::move(channel);
}

// The event loop watches the socket: what arrives is on the UI thread.
void InstanceListener::serve(TkRoot& /*root*/, OpenFiles open_files) {
    if (!channel_) return;
    channel_->open_files = std::move(open_files);
    channel_->listen_for_connections();
}

InstanceListener::~InstanceListener() { close(); }

void InstanceListener::close() {
    if (!channel_) return;
    channel_->stop();
    remove_address();
    channel_.reset();
}

// Only this window's own socket: a later window may have replaced it.
void InstanceListener::remove_address() const {
    if (!channel_) return;
    struct stat now {};
    if (stat(channel_->address.c_str(), &now) == 0 && now.st_ino == channel_->bound.st_ino &&
        now.st_dev == channel_->bound.st_dev) {
        unlink(channel_->address.c_str());
    }
}

}  // namespace vorlo
