// The channel is a named pipe of this user's in this logon session, which
// only this user may open; the window claims its first instance before it
// shows, and a start checks that the pipe's server runs as this user
// before it writes a byte. Windows has no file handlers for the event loop,
// so a thread of the listener's own serves the pipe, one start at a time,
// and posts the files to the UI thread.

#include "app/instance_channel.h"

#include "app/background_error.h"
#include "app/open_request.h"
#include "system/utf8_path.h"

#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace vorlo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto answer_limit = std::chrono::seconds(1);
constexpr auto request_limit = std::chrono::seconds(2);

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() {
        if (handle_) CloseHandle(handle_);
    }
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The SID of the user a process runs as, as text; empty if unknown.
std::wstring user_of_process(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return L"";
    const Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return L"";
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return L"";
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

std::wstring this_user() { return user_of_process(GetCurrentProcess()); }

bool runs_as_this_user(DWORD process_id) {
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    return process.get() && user_of_process(process.get()) == this_user();
}

// One pipe per user and logon session: the windows of another session are
// not this one's.
std::wstring pipe_name() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return L"\\\\.\\pipe\\vorlo-video-cutter-" + this_user() + L"-" + std::to_wstring(session);
}

DWORD milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

// Reads or writes on an overlapped handle until the deadline or `stop`;
// the bytes moved, or none.
template <typename Start>
std::optional<DWORD> transfer(HANDLE pipe, Start start, Clock::time_point deadline, HANDLE stop = nullptr) {
    OVERLAPPED overlapped{};
    const Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    overlapped.hEvent = done.get();
    DWORD moved = 0;
    if (start(&overlapped)) {
        if (!GetOverlappedResult(pipe, &overlapped, &moved, FALSE)) return std::nullopt;
        return moved;
    }
    if (GetLastError() != ERROR_IO_PENDING) return std::nullopt;
    const HANDLE waits[] = {done.get(), stop};
    const DWORD woken = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, milliseconds_until(deadline));
    if (woken != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
        return std::nullopt;
    }
    if (!GetOverlappedResult(pipe, &overlapped, &moved, FALSE)) return std::nullopt;
    return moved;
}

bool write_all(HANDLE pipe, std::string_view data, Clock::time_point deadline, HANDLE stop = nullptr) {
    while (!data.empty()) {
        const auto written = transfer(
            pipe,
            [&](OVERLAPPED* o) { return WriteFile(pipe, data.data(), static_cast<DWORD>(data.size()), nullptr, o); },
            deadline, stop);
        if (!written || *written == 0) return false;
        data.remove_prefix(*written);
    }
    return true;
}

// Reads until `enough` says the bytes so far are enough, at most `limit`.
template <typename Enough>
std::optional<std::string> read_until(HANDLE pipe, Enough enough, std::size_t limit, Clock::time_point deadline,
                                      HANDLE stop = nullptr) {
    std::string received;
    char buffer[4096];
    while (!enough(received)) {
        const auto got = transfer(
            pipe, [&](OVERLAPPED* o) { return ReadFile(pipe, buffer, sizeof buffer, nullptr, o); }, deadline, stop);
        if (!got || *got == 0) return std::nullopt;
        received.append(buffer, *got);
        if (received.size() > limit) return std::nullopt;
    }
    return received;
}

std::optional<std::string> read_exactly(HANDLE pipe, std::size_t count, Clock::time_point deadline,
                                        HANDLE stop = nullptr) {
    return read_until(
        pipe, [&](const std::string& got) { return got.size() >= count; }, count, deadline, stop);
}

// Opens the pipe of the open window, waiting for it while another start
// is being served; none at the deadline, or when its server is not this
// user's.
Handle open_pipe(const std::wstring& name, Clock::time_point deadline) {
    for (;;) {
        Handle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr));
        if (pipe.get()) {
            ULONG server = 0;
            if (!GetNamedPipeServerProcessId(pipe.get(), &server) || !runs_as_this_user(server)) return Handle();
            return pipe;
        }
        if (GetLastError() != ERROR_PIPE_BUSY || milliseconds_until(deadline) == 0) return Handle();
        WaitNamedPipeW(name.c_str(), milliseconds_until(deadline));
    }
}

}  // namespace

bool hand_to_open_window(const OpenRequest& files) {
    const std::string request = encode_open_request(files);
    if (request.size() > largest_open_request) return false;
    const auto deadline = Clock::now() + answer_limit;
    const Handle pipe = open_pipe(pipe_name(), deadline);
    if (!pipe.get() || !write_all(pipe.get(), request, deadline) ||
        read_exactly(pipe.get(), open_request_taken.size(), deadline) != std::string(open_request_taken)) {
        return false;  // given up: the window drops the request unconfirmed
    }
    return write_all(pipe.get(), open_request_confirmed, Clock::now() + answer_limit);
}

struct InstanceListener::Channel {
    Handle pipe;
    Handle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::jthread server;  // last: it ends before the pipe and the event go

    // The server thread's body: one start at a time, until stopped.
    void serve(TkRoot& root, const OpenFiles& open_files) const {
        for (;;) {
            OVERLAPPED overlapped{};
            const Handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            overlapped.hEvent = connected.get();
            if (!ConnectNamedPipe(pipe.get(), &overlapped)) {
                const DWORD error = GetLastError();
                if (error == ERROR_IO_PENDING) {
                    const HANDLE waits[] = {connected.get(), stop.get()};
                    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                        CancelIoEx(pipe.get(), &overlapped);
                        DWORD ignored = 0;
                        GetOverlappedResult(pipe.get(), &overlapped, &ignored, TRUE);
                        return;
                    }
                } else if (error != ERROR_PIPE_CONNECTED) {
                    report_background_error("later starts cannot reach this window any more");
                    return;
                }
            }
            take_request(root, open_files);
            DisconnectNamedPipe(pipe.get());
        }
    }

    void take_request(TkRoot& root, const OpenFiles& open_files) const {
        const auto deadline = Clock::now() + request_limit;
        const auto request = read_until(
            pipe.get(), [](const std::string& got) { return is_whole_open_request(got); }, largest_open_request,
            deadline, stop.get());
        if (!request) {
            report_background_error("ignored a start on the instance channel that did not finish within 2 s");
            return;
        }
        auto files = decode_open_request(*request);
        if (!files) {
            report_background_error("ignored a message on the instance channel that is not a list of files");
            return;
        }
        if (!write_all(pipe.get(), open_request_taken, deadline, stop.get()) ||
            read_exactly(pipe.get(), open_request_confirmed.size(), deadline, stop.get()) !=
                std::string(open_request_confirmed)) {
            report_background_error("ignored a request on the instance channel whose start gave up waiting");
            return;
        }
        root.post([open_files, files = std::move(*files)] {
            try {
                open_files(files);
            } catch (const std::exception& e) {
                report_background_error(e.what());
            }
        });
    }
};

// The first instance of the pipe claims it: a second window finds it
// taken, and only this user (by the pipe's access list) may open it.
InstanceListener::InstanceListener() {
    const std::wstring descriptor = L"O:" + this_user() + L"D:P(A;;GA;;;" + this_user() + L")";
    PSECURITY_DESCRIPTOR security = nullptr;
    if (this_user().empty() ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1, &security,
                                                              nullptr)) {
        return;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    Handle pipe(CreateNamedPipeW(pipe_name().c_str(),
                                 PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 65536, 65536, 0, &attributes));
    LocalFree(security);
    if (!pipe.get()) return;  // another window of this user listens
    channel_ = std::make_unique<Channel>();
    channel_->pipe = std::move(pipe);
}

InstanceListener::~InstanceListener() { close(); }

void InstanceListener::serve(TkRoot& root, OpenFiles open_files) {
    if (!channel_) return;
    channel_->server = std::jthread([channel = channel_.get(), &root, open_files = std::move(open_files)] {
        channel->serve(root, open_files);
    });
}

void InstanceListener::close() {
    if (!channel_) return;
    SetEvent(channel_->stop.get());
    channel_.reset();  // joins the server first
}

// A pipe goes with the last handle to it, when the process ends.
void InstanceListener::remove_address() const {}

}  // namespace vorlo
