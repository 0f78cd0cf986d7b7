#include "conversion/child_process.h"

#include <windows.h>

#include <system_error>

namespace vorlo {
namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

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

std::system_error last_error(const std::string& what) {
    return std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

}  // namespace

ExitStatus run_process(const std::vector<std::string>& argv) {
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

    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startupinfo, &process)) {
        throw last_error("cannot start " + argv[0]);
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL got_code = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (!got_code) throw last_error("cannot read the exit status of " + argv[0]);
    return {ExitStatus::Ending::exited, static_cast<int>(code)};
}

}  // namespace vorlo
