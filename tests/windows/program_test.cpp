// The program as Windows sees it: a window program, so no console opens
// beside it, that finds a converter on a PATH outside the ANSI code page.

#include "app/engine_locator.h"
#include "system/utf8_path.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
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

// What Windows reads from the executable: its manifest (sharp at any
// monitor's scaling, today's common controls, UTF-8 as the code page, the
// Windows versions it was made for), its icon in every size from 16 to 256,
// and its version.
TEST(WindowsProgram, CarriesItsManifestIconAndVersion) {
    const HMODULE exe = LoadLibraryExW(path_from_utf8(VORLO_PROGRAM).c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr);
    const auto resource = [&](LPCWSTR type, LPCWSTR name) {
        const HRSRC found = FindResourceW(exe, name, type);
        if (!found) return std::string();
        const auto* data = static_cast<const char*>(LockResource(LoadResource(exe, found)));
        return std::string(data, SizeofResource(exe, found));
    };
    const std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    for (const char* declared : {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2",
                                 "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                                 ">UTF-8</activeCodePage>", ">true</longPathAware>",
                                 "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        EXPECT_NE(manifest.find(declared), std::string::npos) << declared;
    }

    // The icon group: a header of three words, then 14 bytes an icon,
    // whose first byte is its width (0 for 256).
    const std::string icons = resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));
    ASSERT_GE(icons.size(), 6u);
    std::vector<int> widths;
    for (std::size_t at = 6; at + 14 <= icons.size(); at += 14) {
        const int width = static_cast<unsigned char>(icons[at]);
        widths.push_back(width == 0 ? 256 : width);
    }
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
    FreeLibrary(exe);

    DWORD ignored = 0;
    const std::wstring program = path_from_utf8(VORLO_PROGRAM).native();
    std::vector<char> version(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
    wchar_t* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(text), path_from_utf8(VORLO_VERSION).native());
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(text), L"Vorlo Video Cutter");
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
