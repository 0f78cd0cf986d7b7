// The converter as a Windows child: its arguments exactly, nothing of ours
// but its three standard handles, and a fault or a failed start told in
// words.

#include "system/child_process.h"
#include "system/error_text.h"
#include "system/utf8_path.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cctype>

#include <fstream>
#include <sstream>

namespace vorlo {
namespace {

std::string read_all(const std::string& file) {
    std::ifstream in(path_from_utf8(file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowsChild, HandsEveryArgumentOverExactly) {
    test::TempFolder dir;
    const std::vector<std::string> tricky = {
        "two words",
        "a \"quoted\" word",
        "trailing\\",
        "trailing space\\ ",
        "\\\\server\\share\\",
        "%PATH%",
        "& | ^ < >",
        "Pr\u00e4sentation \u4f1a\u8bae.mov",
        "",
    };
    std::vector<std::string> argv = {STAND_IN, "args", dir / "args.txt"};
    argv.insert(argv.end(), tricky.begin(), tricky.end());

    ASSERT_TRUE(run_process(argv).succeeded());
    std::string expected;
    for (const auto& arg : tricky) expected += arg + "\n";
    EXPECT_EQ(read_all(dir / "args.txt"), expected);
}

// A pipe of one conversion must not stay open in a converter that another
// batch starts meanwhile: children get their standard handles, no others.
TEST(WindowsChild, InheritsOnlyItsStandardHandles) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE ours = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(ours, nullptr);
    char value[32];
    std::snprintf(value, sizeof value, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(ours)));

    for (const bool reading_errors : {false, true}) {
        SCOPED_TRACE(reading_errors ? "reading its errors" : "errors not read");
        const auto status = run_process({STAND_IN, "handle", value},
                                        reading_errors ? OutputReader([](std::string_view) {}) : OutputReader());
        EXPECT_TRUE(status.succeeded()) << "the child inherited a handle of ours";
    }
    CloseHandle(ours);
}

TEST(WindowsChild, AFaultIsACrashInHex) {
    const ExitStatus status = run_process({STAND_IN, "crash"});
    EXPECT_EQ(status.ending, ExitStatus::Ending::crashed);
    EXPECT_EQ(status.describe(), "a crash (0xC0000005)");
    EXPECT_FALSE(status.succeeded());
}

// A child starts with the system's crash boxes off, so that a fault ends it
// at once with its status; the program's own error mode stays as it was.
// wine starts every child with the default mode, so only Windows shows the
// child's side.
TEST(WindowsChild, StartsWithTheSystemsCrashBoxesOff) {
    const UINT own_mode = GetErrorMode();
    const ExitStatus mode = run_process({STAND_IN, "error-mode"});
    EXPECT_EQ(GetErrorMode(), own_mode);
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        GTEST_SKIP() << "wine passes no error mode on to a child";
    }
    EXPECT_NE(mode.number & SEM_NOGPFAULTERRORBOX, 0) << mode.number;
    EXPECT_NE(mode.number & SEM_FAILCRITICALERRORS, 0) << mode.number;
}

// The system's words never keep a placeholder for what they concern.
TEST(WindowsErrorText, FillsOrDropsThePlaceholdersOfTheSystemsWords) {
    const struct {
        DWORD code;
        std::string subject;
    } cases[] = {
        {ERROR_BAD_EXE_FORMAT, "ffmpeg.exe"},
        {ERROR_EXE_MACHINE_TYPE_MISMATCH, "ffmpeg.exe"},
        {ERROR_FILE_NOT_FOUND, "x.mkv"},
        {ERROR_WRONG_DISK, ""},
        {ERROR_ACCESS_DENIED, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string text = error_text(std::error_code(static_cast<int>(c.code), std::system_category()), c.subject);
        EXPECT_FALSE(text.empty());
        for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
            EXPECT_FALSE(at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))) << text;
        }
    }
    const std::string bad_exe =
        error_text(std::error_code(ERROR_BAD_EXE_FORMAT, std::system_category()), "ffmpeg.exe");
    EXPECT_NE(bad_exe.find("ffmpeg.exe"), std::string::npos) << bad_exe;
}

// "cannot start NAME: REASON", the reason in the system's words and not a
// number the system could not name.
TEST(WindowsChild, AProgramThatCannotStartSaysWhy) {
    test::TempFolder dir;
    std::ofstream(path_from_utf8(dir / "not a program.exe")) << "text";
    for (const std::string& program : {dir / "not a program.exe", dir / "missing \u4f1a.exe"}) {
        SCOPED_TRACE(program);
        try {
            run_process({program});
            ADD_FAILURE() << "it started";
        } catch (const std::runtime_error& e) {
            const std::string said = e.what();
            EXPECT_EQ(said.rfind("cannot start " + program + ": ", 0), 0u) << said;
            EXPECT_GT(said.size(), ("cannot start " + program + ": ").size()) << said;
            EXPECT_EQ(said.find("Unknown error"), std::string::npos) << said;
        }
    }
}

}  // namespace
}  // namespace vorlo
