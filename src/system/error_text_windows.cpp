/*
 * Turns an error code into text fit for the middle of a line: the system's message is fetched with
 * its inserts unfilled, the subject is put in their place, and the ending is trimmed.
 */
#include "system/error_text.h"

#include "system/utf8_path.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

namespace vorlo {

namespace {

// Replaces each insert ("%1", "%2!s!") by `subject`; "%%" is a per-cent sign.
std::string with_inserts_filled(const std::string& text, std::string_view subject) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
        } else if (text[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) ++i;
            // In "%2!s!" the digit leaves i at 1, and the search from 3 moves it to the closing
            // "!" at 4. With no closing one, npos is capped to the last index, which ends the
            // loop.
            if (i + 1 < text.size() && text[i + 1] == '!') i = std::min(text.find('!', i + 2), text.size() - 1);
            out += subject.empty() ? std::string_view("it") : subject;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Windows ends its texts with a full stop and a line break; the program's
// own lines go on after them.
std::string error_text(const std::error_code& error, std::string_view subject) {
    if (error.category() != std::system_category()) return error.message();
    wchar_t* text = nullptr;
    // No arguments are passed, so inserts must be ignored here. The system allocates the buffer,
    // which LocalFree releases; on failure the pointer stays null, which LocalFree accepts.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message =
        length > 0 ? with_inserts_filled(utf8_of(std::filesystem::path(std::wstring(text, length))), subject) : "";
    LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "Windows error " + std::to_string(error.value()) : message;
}

}  // namespace vorlo
