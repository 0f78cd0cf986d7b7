// A stand-in child for the Windows tests, with wide arguments as Windows
// passes them:
//
//   stand-in args FILE ARG...   writes each ARG, in UTF-8, as one line of FILE
//   stand-in handle VALUE       exit 0 if the handle VALUE is not open here
//   stand-in crash              ends as a program that faulted ends
//   stand-in error-mode         exits with the error mode it started with
//
// Copied as ffmpeg.exe it acts as the converter: it says how long the input
// is, writes a first piece to the pattern that is its last argument and its
// closing statistics; for a piece whose name begins with "slow", after five
// seconds, telling how far it has come meanwhile. For one whose name begins
// with "held" it copies the MP4 that VORLO_STAND_IN_PIECE names to its first
// two pieces, closing the first, and runs until it is ended; given
// -segment_start_number it writes all its arguments, a line each, to the
// file VORLO_STAND_IN_ARGS names and that piece, and ends as finished.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const std::wstring& wide) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
    return text;
}

int write_arguments(int argc, wchar_t** argv) {
    FILE* file = _wfopen(argv[2], L"wb");
    if (!file) return 2;
    for (int i = 3; i < argc; ++i) std::fprintf(file, "%s\n", utf8(argv[i]).c_str());
    std::fclose(file);
    return 0;
}

// The piece number `number` of `pattern`.
std::wstring piece_of(const std::wstring& pattern, int number) {
    std::wstring piece = pattern;
    wchar_t digits[8];
    std::swprintf(digits, 8, L"%03d", number);
    const auto at = piece.find(L"%03d");
    if (at != std::wstring::npos) piece.replace(at, 4, digits);
    for (auto percent = piece.find(L"%%"); percent != std::wstring::npos; percent = piece.find(L"%%", percent + 1)) {
        piece.erase(percent, 1);
    }
    return piece;
}

const wchar_t* held_piece() { return _wgetenv(L"VORLO_STAND_IN_PIECE"); }

// A run that goes on: says what it was given, writes the piece it starts at.
int go_on(int argc, wchar_t** argv, int first) {
    if (FILE* file = _wfopen(_wgetenv(L"VORLO_STAND_IN_ARGS"), L"wb")) {
        for (int i = 1; i < argc; ++i) std::fprintf(file, "%s\n", utf8(argv[i]).c_str());
        std::fclose(file);
    }
    if (!CopyFileW(held_piece(), piece_of(argv[argc - 1], first).c_str(), FALSE)) return 1;
    std::fprintf(stderr, "video:1kB audio:1kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: "
                         "unknown\n");
    return 0;
}

// Two pieces, the first closed, then on until the converter is ended.
int hold(const std::wstring& pattern) {
    for (int n = 0; n < 2; ++n) CopyFileW(held_piece(), piece_of(pattern, n).c_str(), FALSE);
    for (;;) {
        std::fprintf(stderr, "frame=    1 fps=0.0 q=0.0 size=N/A time=00:00:00.50 bitrate=N/A speed=1x\r");
        std::fflush(stderr);
        Sleep(200);
    }
}

int act_as_converter(int argc, wchar_t** argv) {
    const std::wstring pattern = argv[argc - 1];
    std::fprintf(stderr, "  Duration: 00:00:01.00, start: 0.000000, bitrate: 100 kb/s\n");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::wcscmp(argv[i], L"-segment_start_number") == 0) return go_on(argc, argv, _wtoi(argv[i + 1]));
    }
    std::wstring piece = piece_of(pattern, 0);
    const auto name = piece.find_last_of(L"\\/");
    if (piece.compare(name == std::wstring::npos ? 0 : name + 1, 4, L"held") == 0) return hold(pattern);
    if (piece.compare(name == std::wstring::npos ? 0 : name + 1, 4, L"slow") == 0) {
        for (const char* reached : {"00:00:00.25", "00:00:00.50", "00:00:00.75"}) {
            std::fprintf(stderr, "frame=    1 fps=0.0 q=0.0 size=N/A time=%s bitrate=N/A speed=1x\r", reached);
            std::fflush(stderr);
            Sleep(1250);
        }
        Sleep(1250);
    }
    // As the real converter opens its files: past 260 characters in the
    // form that lifts the limit.
    if (piece.size() >= MAX_PATH && piece[1] == L':') piece = LR"(\\?\)" + piece;
    FILE* file = _wfopen(piece.c_str(), L"wb");
    if (!file) {
        std::fprintf(stderr, "%s: No such file or directory\n", utf8(piece).c_str());
        return 1;
    }
    std::fputs("piece", file);
    std::fclose(file);
    // The closing statistics, the real converter's word that it finished.
    std::fprintf(stderr, "video:1kB audio:1kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: "
                         "unknown\n");
    return 0;
}

bool named_ffmpeg(const wchar_t* program) {
    const wchar_t* name = program;
    for (const wchar_t* c = program; *c; ++c) {
        if (*c == L'\\' || *c == L'/') name = c + 1;
    }
    return _wcsicmp(name, L"ffmpeg.exe") == 0 || _wcsicmp(name, L"ffmpeg") == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (named_ffmpeg(argv[0])) return act_as_converter(argc, argv);
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"args" && argc > 2) return write_arguments(argc, argv);
    if (mode == L"error-mode") return static_cast<int>(GetErrorMode());
    if (mode == L"handle" && argc == 3) {
        const auto handle =
            reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 16)));
        DWORD flags = 0;
        return GetHandleInformation(handle, &flags) ? 1 : 0;
    }
    if (mode == L"crash") ExitProcess(0xC0000005);
    return 3;
}
