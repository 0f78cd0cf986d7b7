// The program as Windows sees it: a window program, so no console opens
// beside it, that finds a converter on a PATH outside the ANSI code page.

#include "app/engine_locator.h"
#include "conversion/utf8_path.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace vorlo {
namespace {

TEST(WindowsProgram, IsAWindowProgram) {
    std::ifstream exe(path_from_utf8(VORLO_PROGRAM), std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    exe.read(reinterpret_cast<char*>(&dos), sizeof dos);
    IMAGE_NT_HEADERS64 nt{};
    exe.seekg(dos.e_lfanew);
    exe.read(reinterpret_cast<char*>(&nt), sizeof nt);
    ASSERT_TRUE(exe.good());
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

// PATH as the user's environment holds it, in wide characters.
TEST(WindowsProgram, FindsTheConverterOnAPathOutsideTheAnsiCodePage) {
    test::TempFolder dir;
    const std::string bin = dir / "J\u00fcrgen \u4f1a";
    std::filesystem::create_directory(path_from_utf8(bin));
    std::filesystem::copy_file(path_from_utf8(STAND_IN), path_from_utf8(bin + "\\ffmpeg.exe"));

    const std::wstring saved = _wgetenv(L"PATH") ? _wgetenv(L"PATH") : L"";
    _wputenv_s(L"PATH", (path_from_utf8(bin).native() + L";" + saved).c_str());
    std::string found;
    try {
        found = locate_ffmpeg();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    _wputenv_s(L"PATH", saved.c_str());
    EXPECT_EQ(found, bin + "\\ffmpeg.exe");
}

}  // namespace
}  // namespace vorlo
