// The channel is a Unix socket in a folder of the user's runtime folder
// that only the user may enter, one socket per display; the window checks
// that each peer is the same user before it reads a byte.

#include "app/instance_channel.h"

#include "app/background_error.h"
#include "app/open_request.h"
#include "platform.h"

#include <tcl.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

namespace vorlo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The time a later start gives the open window, sending and answer together, before it gives up.
constexpr auto answer_limit = std::chrono::seconds(1);
// Counted from the moment a connection is accepted; data that trickles in does not extend it.
constexpr int request_limit_ms = 2000;

// Sole owner of a descriptor, with -1 for none. A move leaves -1 behind, so each descriptor is
// closed once; declaring the moves also rules out copies.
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
    // lstat judges a symbolic link itself instead of its target, so a link fails the socket test.
    return lstat(address.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && owned_by_this_user(info);
}

// One channel per display: windows on another display are not this one's.
std::optional<fs::path> channel_address(bool create) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return std::nullopt;
    const auto folder = platform::meeting_folder(create);
    if (!folder) return std::nullopt;
    std::string name = "display-";
    // Other characters become '_', above all '/', so the name stays one entry of the folder:
    // "host/x:0" gives "display-host_x:0".
    for (const char* c = display; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) || std::strchr(".:-", *c) ? *c : '_';
    return *folder / name;
}

std::optional<sockaddr_un> socket_address(const fs::path& address) {
    sockaddr_un result{};
    result.sun_family = AF_UNIX;
    // The terminating NUL must fit too: with Linux's 108-byte sun_path the longest address is 107
    // bytes.
    if (address.native().size() >= sizeof(result.sun_path)) return std::nullopt;
    std::memcpy(result.sun_path, address.c_str(), address.native().size() + 1);
    return result;
}

// A Unix socket connects or fails at once, so there is nothing to wait for although it is
// non-blocking. Each failure gives an invalid Fd, and a socket already made is closed on the way
// out.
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
    // Less than a millisecond left is cut to 0 and counts as over. A negative value must not reach
    // poll, which would then wait without end.
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    return poll(&entry, 1, static_cast<int>(left)) > 0;
}

bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, a peer that has closed would end this process with SIGPIPE instead
        // of an error here.
        const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // A partial send is normal: keep the rest, and wait only once the socket's buffer is
            // full (EAGAIN).
            data.remove_prefix(static_cast<std::size_t>(sent));
        } else if (errno != EAGAIN || !wait_ready(fd, POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

// Reads until the peer closes, at most `limit` bytes.
std::optional<std::string> receive_all(int fd, std::size_t limit, Clock::time_point deadline) {
    std::string received;
    char buffer[256];
    for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got == 0) return received;
        if (got > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
            // Checked after each chunk, so a peer that keeps sending costs at most 256 bytes
            // beyond the limit.
            if (received.size() > limit) return std::nullopt;
        } else if (errno != EAGAIN || !wait_ready(fd, POLLIN, deadline)) {
            return std::nullopt;
        }
    }
}

}  // namespace

// True only when the open window confirmed the files. Every other outcome is false, and the caller
// then opens a window of its own.
bool hand_to_open_window(const std::vector<std::string>& files) {
    const auto address = channel_address(false);
    if (!address || !is_own_socket(*address)) return false;
    const std::string request = encode_open_request(files);
    if (request.size() > largest_open_request) return false;
    const Fd fd = connect_to(*address);
    if (!fd.valid()) return false;
    const auto deadline = Clock::now() + answer_limit;
    // Closing the sending side marks the end of the request: the listener's recv then returns 0
    // and it decodes what it has. The other direction stays open for the answer.
    if (!send_all(fd.get(), request, deadline) || shutdown(fd.get(), SHUT_WR) != 0) return false;
    // A failed read gives no string, which compares unequal to the expected answer.
    return receive_all(fd.get(), open_request_taken.size(), deadline) == std::string(open_request_taken);
}

namespace {

// One later start's request, read as it arrives while the event loop runs.
struct Connection {
    // Tcl keeps the address of this object for both handlers, so it must not move; the map holds
    // it by unique_ptr.
    Connection(InstanceListener::OpenFiles& open, Fd socket,
               std::map<int, std::unique_ptr<Connection>>& connections)
        : open_files(open), fd(std::move(socket)), all(connections) {
        Tcl_CreateFileHandler(fd.get(), TCL_READABLE, &Connection::on_readable, this);
        timer = Tcl_CreateTimerHandler(request_limit_ms, &Connection::on_timeout, this);
    }
    // Both handlers go before the member fd closes. Otherwise Tcl would go on watching a number
    // that the next accepted socket may be given.
    ~Connection() {
        Tcl_DeleteTimerHandler(timer);
        Tcl_DeleteFileHandler(fd.get());
    }

    // Ends this connection; nothing of it may be touched afterwards.
    void drop() { all.erase(fd.get()); }

    static void on_timeout(ClientData self) {
        report_background_error("ignored a start on the instance channel that sent no request within 2 s");
        static_cast<Connection*>(self)->drop();
    }

    static void on_readable(ClientData self, int /*mask*/) { static_cast<Connection*>(self)->read_some(); }

    // Reads until the socket is drained (EAGAIN) or the peer has finished. After drop() or
    // finish() this object is gone, hence the immediate returns.
    void read_some() {
        char buffer[65536];
        for (;;) {
            const ssize_t got = recv(fd.get(), buffer, sizeof buffer, 0);
            if (got > 0) {
                // Tested before appending, so the stored request never exceeds the limit.
                if (received.size() + static_cast<std::size_t>(got) > largest_open_request) {
                    report_background_error("ignored a request on the instance channel larger than 1 MiB");
                    return drop();
                }
                received.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0) {
                return finish();
            } else if (errno == EAGAIN) {
                return;  // the rest when it arrives
            } else if (errno != EINTR) {
                return drop();
            }
        }
    }

    void finish() {
        // An empty request is another window asking whether this one listens.
        if (received.empty()) return drop();
        auto paths = decode_open_request(received);
        if (!paths) {
            report_background_error("ignored a message on the instance channel that is not a list of files");
            return drop();
        }
        // Answered before the files are opened, since the sender waits only a second. MSG_DONTWAIT
        // keeps a full buffer from stalling the event loop.
        send(fd.get(), open_request_taken.data(), open_request_taken.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // drop() destroys this connection, so the reference to the channel's callback is taken out
        // first; paths is a local and survives.
        InstanceListener::OpenFiles& open = open_files;
        drop();
        // An exception must not unwind through Tcl's C code, which calls in here through
        // on_readable.
        try {
            open(*paths);
        } catch (const std::exception& e) {
            report_background_error(e.what());
        }
    }

    InstanceListener::OpenFiles& open_files;
    Fd fd;
    // The map that owns this connection, keyed by its descriptor; drop() erases the entry.
    std::map<int, std::unique_ptr<Connection>>& all;
    Tcl_TimerToken timer;
    std::string received;
};

}  // namespace

// Lives on the heap at a fixed address, because Tcl's handler and each Connection point into it.
struct InstanceListener::Channel {
    OpenFiles open_files;
    Fd listening;
    fs::path address;
    // Device and inode of the socket file as bound, by which remove_address recognises it.
    struct stat bound {};
    std::map<int, std::unique_ptr<Connection>> connections;

    static void on_connection(ClientData self, int /*mask*/) { static_cast<Channel*>(self)->accept_all(); }

    void accept_all() {
        for (;;) {
            // The listening socket does not block, so an empty queue yields an invalid Fd and ends
            // the loop.
            Fd peer(accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!peer.valid()) return;
            ucred credentials{};
            socklen_t size = sizeof credentials;
            if (getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
                credentials.uid != geteuid()) {
                report_background_error("ignored a start of another user on the instance channel");
                continue;
            }
            // Read before the move, which leaves -1 in peer. An open descriptor's number is
            // unique, so it serves as the key.
            const int fd = peer.get();
            connections[fd] = std::make_unique<Connection>(open_files, std::move(peer), connections);
        }
    }
};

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
    // The probing connection closes again without sending; a listening window sees an empty
    // request and drops it silently.
    if (errno != EADDRINUSE || connect_to(address).valid()) return false;
    if (!is_own_socket(address)) return false;
    unlink(address.c_str());
    return bind_to();
}

}  // namespace

// On each early return channel_ stays null, and serve, close and remove_address then do nothing.
InstanceListener::InstanceListener() {
    const auto address = channel_address(true);
    if (!address) return;
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid() || !bind_channel(fd.get(), *address)) return;
    auto channel = std::make_unique<Channel>();
    // listen comes last: until then connections are refused, so nobody gets in before the file's
    // mode is 0600 and its identity is noted.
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

// Starts that connect between construction and this call wait in the socket's queue. The callback
// is set before the handler, so no request finds it empty.
void InstanceListener::serve(OpenFiles open_files) {
    if (!channel_) return;
    channel_->open_files = std::move(open_files);
    Tcl_CreateFileHandler(channel_->listening.get(), TCL_READABLE, &Channel::on_connection, channel_.get());
}

InstanceListener::~InstanceListener() { close(); }

// Connections go first, as they refer to the channel's callback and map, then the handler, while
// its descriptor is still open. remove_address needs channel_, so the reset is last. A second
// call, as from the destructor, does nothing.
void InstanceListener::close() {
    if (!channel_) return;
    channel_->connections.clear();
    Tcl_DeleteFileHandler(channel_->listening.get());
    remove_address();
    channel_.reset();
}

// Only this window's own socket: a later window may have replaced it.
void InstanceListener::remove_address() const {
    if (!channel_) return;
    struct stat now {};
    // An equal path is not enough: the inode is unique only within its device, so both must match.
    if (stat(channel_->address.c_str(), &now) == 0 && now.st_ino == channel_->bound.st_ino &&
        now.st_dev == channel_->bound.st_dev) {
        unlink(channel_->address.c_str());
    }
}

}  // namespace vorlo
