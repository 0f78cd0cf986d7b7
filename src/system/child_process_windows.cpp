#include "system/child_process.h"

#include "child_stop.h"
#include "system/error_text.h"
#include "system/utf8_path.h"

#include <windows.h>

#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorlo {
namespace {

// Windows reports a fault that ended a program (0xC0000005, an access
// violation) as an exit code of 0xC0000000 or more.
constexpr DWORD first_fault_status = 0xC0000000;

std::wstring wide(const std::string& utf8) { return path_from_utf8(utf8).native(); }

// Quotes one argument so that the child's C runtime splits it back exactly.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The error code is read before anything else can change it.
std::runtime_error last_error(const std::string& what, std::string_view subject = {}) {
    const DWORD code = GetLastError();
    return std::runtime_error(what + ": " +
                              error_text(std::error_code(static_cast<int>(code), std::system_category()), subject));
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        reset();
        handle_ = std::exchange(other.handle_, nullptr);
        return *this;
    }

    HANDLE get() const { return handle_; }
    void reset() {
        if (handle_) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// The null device, as the child's empty input or as an output nobody reads.
Handle null_device(DWORD access) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    Handle device(
        CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING, 0, nullptr));
    if (!device.get()) throw last_error("cannot open the null device");
    return device;
}

// An inheritable copy of one of our standard handles, or the null device
// when we have none (a program without a console).
Handle inheritable_copy_of(DWORD standard_handle) {
    const HANDLE own = GetStdHandle(standard_handle);
    HANDLE copy = nullptr;
    if (own && own != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return Handle(copy);
    }
    return null_device(GENERIC_WRITE);
}

// The three standard handles of a child, and the attribute list that lets
// it inherit those and nothing else: a pipe of one conversion must never
// stay open in a converter that another batch starts at the same moment.
class ChildHandles {
public:
    ChildHandles(bool read_errors, std::optional<std::intptr_t> keep_open)
        : input_(null_device(GENERIC_READ)), output_(inheritable_copy_of(STD_OUTPUT_HANDLE)) {
        if (read_errors) {
            HANDLE read = nullptr, write = nullptr;
            SECURITY_ATTRIBUTES attributes = inheritable();
            if (!CreatePipe(&read, &write, &attributes, 0)) throw last_error("cannot create a pipe");
            errors_read_ = Handle(read);
            errors_write_ = Handle(write);
            SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        } else {
            errors_write_ = inheritable_copy_of(STD_ERROR_HANDLE);
        }
        list_ = {input_.get(), output_.get(), errors_write_.get()};
        // The kept file is inherited under its own value, which the child
        // may be told on its command line; it is inheritable only until the
        // child has started.
        if (keep_open) {
            kept_ = reinterpret_cast<HANDLE>(*keep_open);
            if (!SetHandleInformation(kept_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
                throw last_error("cannot hand a file to a child");
            }
            list_.push_back(kept_);
        }

        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attribute_storage_.resize(size);
        attributes_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage_.data());
        if (!InitializeProcThreadAttributeList(attributes_, 1, 0, &size) ||
            !UpdateProcThreadAttribute(attributes_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list_.data(),
                                       list_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            throw last_error("cannot prepare the handles of a child");
        }
    }
    ~ChildHandles() {
        if (attributes_) DeleteProcThreadAttributeList(attributes_);
        stop_handing_on_kept_file();
    }
    ChildHandles(const ChildHandles&) = delete;
    ChildHandles& operator=(const ChildHandles&) = delete;

    void fill(STARTUPINFOEXW& startup) const {
        startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input_.get();
        startup.StartupInfo.hStdOutput = output_.get();
        startup.StartupInfo.hStdError = errors_write_.get();
        startup.lpAttributeList = attributes_;
    }

    // Once the child runs: our copy of its end of the pipe must go, or the
    // pipe never reports that the child closed it.
    void close_child_ends() {
        input_.reset();
        output_.reset();
        errors_write_.reset();
        stop_handing_on_kept_file();
    }

    HANDLE errors() const { return errors_read_.get(); }

private:
    Handle input_;
    Handle output_;
    Handle errors_read_;
    Handle errors_write_;
    void stop_handing_on_kept_file() {
        if (kept_) SetHandleInformation(kept_, HANDLE_FLAG_INHERIT, 0);
    }

    HANDLE kept_ = nullptr;  // not ours to close
    std::vector<HANDLE> list_;
    std::vector<char> attribute_storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes_ = nullptr;
};

// A reader that throws hears no more, but the pipe is read to its end: the
// child goes on undisturbed, and is waited for before the error goes on.
std::exception_ptr read_until_closed(HANDLE pipe, const OutputReader& reader) {
    std::exception_ptr failure;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        if (failure) continue;
        try {
            reader(std::string_view(buffer, n));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    return failure;
}

// A child takes the error mode of its parent as it starts: with the
// system's crash and critical-error boxes off, a converter that faults ends
// at once with its fault's status, instead of holding its row until someone
// clicks a box. The program's own mode is as it was before and after.
BOOL create_without_crash_boxes(const std::wstring& program, std::wstring& command_line, STARTUPINFOEXW& startup,
                                PROCESS_INFORMATION& process) {
    static std::mutex starting;
    const std::lock_guard lock(starting);
    const UINT own_mode = GetErrorMode();
    SetErrorMode(own_mode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const BOOL created = CreateProcessW(
        program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
        &startup.StartupInfo, &process);
    const DWORD error = GetLastError();
    SetErrorMode(own_mode);
    SetLastError(error);
    return created;
}

ExitStatus status_of(DWORD code) {
    if (code >= first_fault_status) return {ExitStatus::Ending::crashed, static_cast<int>(code)};
    return {ExitStatus::Ending::exited, static_cast<int>(code)};
}

}  // namespace

// Windows has no polite request to a console program that has no console
// of ours: a stop ends the child at once.
void stop_child(std::intptr_t child, bool /*for_good*/) { TerminateProcess(reinterpret_cast<HANDLE>(child), 1); }

// Windows has no process groups: a guard's converter goes with it through
// the guard's job instead.
ExitStatus run_process(const std::vector<std::string>& argv, const OutputReader& read_errors, ChildStop* stop,
                       std::optional<std::intptr_t> keep_open, ProcessGroup /*group*/) {
    std::wstring command_line;
    for (const auto& arg : argv) {
        if (!command_line.empty()) command_line += L' ';
        append_quoted(command_line, wide(arg));
    }
    const std::wstring program = wide(argv[0]);

    ChildHandles handles(static_cast<bool>(read_errors), keep_open);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    // The converter is a console program: no console window may show up,
    // whatever the default console host does with a hidden one.
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    handles.fill(startup);

    PROCESS_INFORMATION process{};
    if (!create_without_crash_boxes(program, command_line, startup, process)) {
        throw last_error("cannot start " + argv[0], utf8_of(path_from_utf8(argv[0]).filename()));
    }
    CloseHandle(process.hThread);
    handles.close_child_ends();
    if (stop) stop->attach(reinterpret_cast<std::intptr_t>(process.hProcess));
    const std::exception_ptr reader_failed = read_errors ? read_until_closed(handles.errors(), read_errors) : nullptr;
    WaitForSingleObject(process.hProcess, INFINITE);
    if (stop) stop->detach();
    DWORD code = 0;
    const BOOL got_code = GetExitCodeProcess(process.hProcess, &code);
    if (!got_code) {
        const std::runtime_error error = last_error("cannot read the exit status of " + argv[0]);
        CloseHandle(process.hProcess);
        throw error;
    }
    CloseHandle(process.hProcess);
    if (reader_failed) std::rethrow_exception(reader_failed);
    return status_of(code);
}

}  // namespace vorlo
