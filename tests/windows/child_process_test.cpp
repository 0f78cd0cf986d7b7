// The converter as a Windows child: its arguments exactly, nothing of ours
// but its three standard handles, and a fault or a failed start told in
// words.

#include "conversion/child_process.h"
#include "conversion/utf8_path.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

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
