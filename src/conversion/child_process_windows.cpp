/*
 * Runs a program through CreateProcessW, which takes one command line rather than a list, so the
 * arguments are widened from UTF-8, quoted and joined first. When the caller wants the child's
 * errors, they come through a pipe that is read until it closes, and only then is the process
 * itself waited for. A ChildStop, if given, is attached to the process handle just after the start
 * and detached once the wait is over.
 */
#include "conversion/child_process.h"

#include "child_stop.h"

#include <windows.h>

#include <optional>
#include <system_error>

namespace vorlo {
namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures; since the length is passed explicitly, neither call counts or
    // writes a terminating null.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// Quotes one argument so that the child's C runtime splits it back exactly.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    // An empty argument still needs its quotes, or it would vanish from the command line.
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
        // Backslashes are literal unless they run up to a quote, where each is doubled and one
        // more escapes the quote: a\"b, with one pending, gets 1 * 2 + 1 = 3 and becomes a\\\"b.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::system_error last_error(const std::string& what) {
    return std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// An inheritable handle for the child's standard error, and ours to read.
struct ErrorPipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;

    ErrorPipe() {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&read, &write, &inheritable, 0)) throw last_error("cannot create a pipe");
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    ~ErrorPipe() {
        close_write();
        if (read) CloseHandle(read);
    }
    ErrorPipe(const ErrorPipe&) = delete;
    ErrorPipe& operator=(const ErrorPipe&) = delete;

    void close_write() {
        if (write) CloseHandle(write);
        write = nullptr;
    }
};

void read_until_closed(HANDLE pipe, const OutputReader& reader) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        reader(std::string_view(buffer, n));
    }
}

}  // namespace

// Windows has no polite request to a console program that has no console
// of ours: a stop ends the child at once.
void stop_child(std::intptr_t child, bool /*for_good*/) { TerminateProcess(reinterpret_cast<HANDLE>(child), 1); }

ExitStatus run_process(const std::vector<std::string>& argv, const OutputReader& read_errors, ChildStop* stop) {
    std::wstring command_line;
    for (const auto& arg : argv) {
        if (!command_line.empty()) command_line += L' ';
        append_quoted(command_line, widen(arg));
    }
    const std::wstring program = widen(argv[0]);

    // The converter is a console program: keep its window from flashing up.
    STARTUPINFOW startupinfo{};
    startupinfo.cb = sizeof startupinfo;
    startupinfo.dwFlags |= STARTF_USESHOWWINDOW;
    startupinfo.wShowWindow = SW_HIDE;

    std::optional<ErrorPipe> errors;
    if (read_errors) {
        errors.emplace();
        // This flag replaces all three streams, so input and output are handed on explicitly.
        startupinfo.dwFlags |= STARTF_USESTDHANDLES;
        startupinfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startupinfo.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startupinfo.hStdError = errors->write;
    }

    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startupinfo, &process)) {
        throw last_error("cannot start " + argv[0]);
    }
    CloseHandle(process.hThread);
    if (stop) stop->attach(reinterpret_cast<std::intptr_t>(process.hProcess));
    if (errors) {
        // The child has its own copy of the write end; while ours stayed open, the read would
        // never see the pipe close.
        errors->close_write();
        read_until_closed(errors->read, read_errors);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    // Comes before CloseHandle, since stop was given this same handle value.
    if (stop) stop->detach();
    DWORD code = 0;
    const BOOL got_code = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (!got_code) throw last_error("cannot read the exit status of " + argv[0]);
    return {ExitStatus::Ending::exited, static_cast<int>(code)};
}

}  // namespace vorlo
