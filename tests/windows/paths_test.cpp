// Paths are UTF-8 inside the program and reach Windows' wide file names
// unchanged; pieces are named with the separators their folder uses.

#include "batch/claims.h"
#include "conversion/conversion_job.h"
#include "conversion/letter_case.h"
#include "conversion/source_path.h"
#include "support/letter_case_pairs.h"
#include "system/file_access.h"
#include "system/utf8_path.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace vorlo {
namespace {

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Converts `path` in `dir` with the stand-in converter beside it, as the
// program does, with records in `dir`; the failure, or nothing.
std::string failure_of(const test::TempFolder& dir, const std::string& path) {
    std::filesystem::create_directories(dir.path() / L"records");
    RunRecord record = RunRecords(dir.path() / L"records").look().record(path);
    try {
        convert_to_pieces({dir / "ffmpeg.exe", VORLO_GUARD}, parse_source_file(path), record);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(WindowsPaths, AUtf8NameIsTheSameFileForWideApis) {
    test::TempFolder dir;
    const std::string name = "Pr\u00e4sentation \u4f1a\u8bae.mov";
    std::ofstream(path_from_utf8(dir / name)) << "video";

    const std::wstring wide = (dir.path() / L"Pr\u00e4sentation \u4f1a\u8bae.mov").native();
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES) << "the name reached Windows changed";
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(utf8_of(entry.path().filename()), name);
    }
}

TEST(WindowsPaths, PiecesJoinTheFolderWithTheSeparatorItUses) {
    const struct {
        std::string source, pattern;
    } cases[] = {
        {"C:/Users/ana/Videos/talk.mov", "C:/Users/ana/Videos/talk_part%03d.mp4"},
        {"C:\\Users\\ana\\Videos\\talk.mov", "C:\\Users\\ana\\Videos\\talk_part%03d.mp4"},
        {"C:/talk.mov", "C:/talk_part%03d.mp4"},
        {"C:\\talk.mov", "C:\\talk_part%03d.mp4"},
        {"\\\\server\\share\\talk.mov", "\\\\server\\share\\talk_part%03d.mp4"},
        {"C:/Users/J\u00fcrgen/100%/talk.mov", "C:/Users/J\u00fcrgen/100%%/talk_part%03d.mp4"},
        {"\\\\?\\C:\\videos\\talk.mkv", "\\\\?\\C:\\videos\\talk_part%03d.mp4"},
        {"\\\\?\\UNC\\server\\share\\talk.mkv", "\\\\?\\UNC\\server\\share\\talk_part%03d.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(parse_source_file(c.source).output_pattern, c.pattern);
    }
}

// A drop from Explorer, as the program receives it: forward slashes and a
// name outside the ANSI code page, converted by a converter installed
// under a folder whose name is outside it too. The files are made and
// looked for by their wide names, as Explorer sees them.
TEST(WindowsPaths, ASourceAndAConverterWithNonAnsiNamesConvert) {
    test::TempFolder dir;
    const std::filesystem::path folder = dir.path() / L"J\u00fcrgen \u4f1a";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(path_from_utf8(STAND_IN), folder / L"ffmpeg.exe");
    std::ofstream(folder / L"Pr\u00e4sentation \u4f1a\u8bae.mov") << "video";

    std::string source = dir / "J\u00fcrgen \u4f1a/Pr\u00e4sentation \u4f1a\u8bae.mov";
    std::replace(source.begin(), source.end(), '\\', '/');
    // The run is recorded as the program records it, in a folder held with
    // Windows' share modes, which the converter inherits.
    std::ofstream(folder / L"Pr\u00e4sentation \u4f1a\u8bae_part000.mp4") << "earlier";
    std::filesystem::create_directory(dir.path() / L"records");
    const RunRecords records(dir.path() / L"records");
    {
        RunRecord record = records.look().record(source);
        convert_to_pieces({dir / "J\u00fcrgen \u4f1a\\ffmpeg.exe", VORLO_GUARD}, parse_source_file(source), record);
        EXPECT_EQ(read_file(folder / L"Pr\u00e4sentation \u4f1a\u8bae_part000.mp4"), "piece");
        EXPECT_TRUE(std::filesystem::exists(dir.path() / L"records" / (record.token() + ".run")))
            << "the record went before the run was over";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / L"records"),
                            std::filesystem::directory_iterator()),
              1)
        << "a record stayed beside the folder's lock";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3)
        << "something set aside stayed";
}

// NTFS counts a name's length in UTF-16 units: 82 characters of CJK, whose
// pieces' names have 94 units (258 bytes of UTF-8), are not refused as too
// long; 250 are. (Under wine the names land on a Linux file system, which
// counts bytes, so there only the refusals can be shown.)
TEST(WindowsPaths, NameLengthsAreCountedAsTheFileSystemCountsThem) {
    test::TempFolder dir;
    std::filesystem::copy_file(path_from_utf8(STAND_IN), dir.path() / L"ffmpeg.exe");
    std::string fits, too_long;
    for (int i = 0; i < 82; ++i) fits += "\u4f1a";
    for (int i = 0; i < 250; ++i) too_long += "\u4f1a";
    const auto convert = [&](const std::string& stem) {
        std::ofstream(path_from_utf8(dir / (stem + ".mkv"))) << "video";
        return failure_of(dir, dir / (stem + ".mkv"));
    };
    EXPECT_EQ(convert(fits).find("too long"), std::string::npos) << convert(fits);
    EXPECT_NE(convert(too_long).find("(262 characters; at most 255 can be written)"), std::string::npos)
        << convert(too_long);
}

// Moving a finished run's piece into place, as Windows allows it: a piece
// that a player holds open (read sharing only, as players open files) is
// not replaced, nothing is deleted, the run's own pieces are kept in its
// folder, and the reason is the system's own, not a vague input/output
// error; a read-only earlier piece is replaced like any other, and nothing
// of it stays behind.
TEST(WindowsPaths, APieceInUseStaysAndAReadOnlyOneIsReplaced) {
    test::TempFolder dir;
    std::filesystem::copy_file(path_from_utf8(STAND_IN), dir.path() / L"ffmpeg.exe");
    const auto convert = [&](const std::string& name) {
        std::ofstream(path_from_utf8(dir / (name + ".mov"))) << "video";
        return failure_of(dir, dir / (name + ".mov"));
    };

    std::ofstream(dir.path() / L"played_part000.mp4") << "earlier";
    const HANDLE player = CreateFileW((dir.path() / L"played_part000.mp4").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(player, INVALID_HANDLE_VALUE);
    const std::string failure = convert("played");
    CloseHandle(player);
    EXPECT_TRUE(failure.starts_with("played.mov: its pieces could not be put in place: cannot set the earlier piece "
                                    "played_part000.mp4 aside: "))
        << failure;
    EXPECT_EQ(failure.find("Input/output error"), std::string::npos) << failure;
    EXPECT_EQ(read_file(dir.path() / L"played_part000.mp4"), "earlier");
    const std::string kept = "; they are kept in ";
    ASSERT_NE(failure.find(kept), std::string::npos) << failure;
    const std::filesystem::path kept_in = path_from_utf8(failure.substr(failure.find(kept) + kept.size()));
    EXPECT_EQ(read_file(kept_in / L"played_part000.mp4"), "piece");
    std::filesystem::remove_all(kept_in);

    std::ofstream(dir.path() / L"kept_part000.mp4") << "earlier";
    std::filesystem::permissions(dir.path() / L"kept_part000.mp4", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(convert("kept"), "");
    EXPECT_EQ(read_file(dir.path() / L"kept_part000.mp4"), "piece");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().native().starts_with(L".vorlo")) << "the run's folder stayed";
    }
}

// Files past 260 characters, as a program opens them that says so.
std::wstring long_form(const std::filesystem::path& path) { return LR"(\\?\)" + path.native(); }

void write_long(const std::filesystem::path& file, const std::string& text) {
    const HANDLE handle = CreateFileW(long_form(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(handle);
}

std::string read_long(const std::filesystem::path& file) {
    const HANDLE handle = CreateFileW(long_form(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return "(missing)";
    char buffer[64];
    DWORD got = 0;
    ReadFile(handle, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(handle);
    return std::string(buffer, got);
}

std::vector<std::wstring> listing_long(const std::filesystem::path& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(long_form(folder / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (found.cFileName != std::wstring(L".") && found.cFileName != std::wstring(L"..")) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A folder deeper than the 260 characters that Windows allows a program
// whose system has not lifted the limit for all (wine's C library keeps it
// too): the program's own steps (its work folder, the moves into place, the
// removal of what is left) reach it all the same.
TEST(WindowsPaths, PiecesOfASourceInAFolderPast260CharactersMoveIntoPlace) {
    test::TempFolder dir;
    std::filesystem::copy_file(path_from_utf8(STAND_IN), dir.path() / L"ffmpeg.exe");
    std::filesystem::path deep = dir.path();
    for (int level = 0; level < 6; ++level) {
        deep /= std::wstring(50, static_cast<wchar_t>(L'a' + level));
        ASSERT_TRUE(CreateDirectoryW(long_form(deep).c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(deep.native().size(), 300u);
    write_long(deep / L"talk.mov", "video");
    write_long(deep / L"talk_part000.mp4", "earlier");

    EXPECT_EQ(failure_of(dir, utf8_of(deep / L"talk.mov")), "");
    EXPECT_EQ(read_long(deep / L"talk_part000.mp4"), "piece");
    EXPECT_EQ(listing_long(deep), (std::vector<std::wstring>{L"talk.mov", L"talk_part000.mp4"}))
        << "the run's folder or the earlier piece stayed";
    // The test's own folder, as deep, is gone only through the same form.
    for (; deep != dir.path(); deep = deep.parent_path()) {
        for (const std::wstring& name : listing_long(deep)) DeleteFileW(long_form(deep / name).c_str());
        RemoveDirectoryW(long_form(deep).c_str());
    }
}

// Names that Windows would open as another file, or not as a file at all,
// are refused by name before anything starts; the file beside them is not
// converted in their place.
TEST(WindowsPaths, NamesWindowsCannotOpenAsTheyAreAreRefusedWithTheReason) {
    test::TempFolder dir;
    std::filesystem::copy_file(path_from_utf8(STAND_IN), dir.path() / L"ffmpeg.exe");
    std::filesystem::create_directories(dir.path() / L"dir");
    for (const wchar_t* name : {L"clip", L"clip2", L"dir\\talk.mkv"}) std::ofstream(dir.path() / name) << "video";
    const std::pair<std::string, std::string> cases[] = {
        {"clip.", "clip.: the name clip. ends in a dot, which Windows cannot open as it is"},
        {"clip2 ", "clip2 : the name clip2  ends in a space, which Windows cannot open as it is"},
        {"dir.\\talk.mkv", "talk.mkv: the name dir. ends in a dot, which Windows cannot open as it is"},
        {"CON.mkv", "CON.mkv: the name CON.mkv is one that Windows reserves for a device"},
        {"nul.mkv", "nul.mkv: the name nul.mkv is one that Windows reserves for a device"},
        {"COM1.mkv", "COM1.mkv: the name COM1.mkv is one that Windows reserves for a device"},
        // Windows drops the spaces that end the part before the first dot.
        {"CON .mkv", "CON .mkv: the name CON .mkv is one that Windows reserves for a device"},
        {"con..mkv", "con..mkv: the name con..mkv is one that Windows reserves for a device"},
        {"NUL. .mp4", "NUL. .mp4: the name NUL. .mp4 is one that Windows reserves for a device"},
        {"COM1 .mkv", "COM1 .mkv: the name COM1 .mkv is one that Windows reserves for a device"},
        {"lpt\u00b2.mkv", "lpt\u00b2.mkv: the name lpt\u00b2.mkv is one that Windows reserves for a device"},
        // Its pieces (AUX .2024_part000.mp4) would be the device too.
        {"AUX .2024.mkv", "AUX .2024.mkv: the name AUX .2024.mkv is one that Windows reserves for a device"},
        {"what?.mkv", "what?.mkv: the name what?.mkv has a character that Windows does not allow in names"},
        {"all*.mkv", "all*.mkv: the name all*.mkv has a character that Windows does not allow in names"},
    };
    for (const auto& [name, reason] : cases) EXPECT_EQ(failure_of(dir, dir / name), reason) << name;
    // A path into the device namespace names no file, whatever follows.
    const std::string devices[] = {"\\\\.\\PhysicalDrive0", "\\\\.\\" + (dir / "clip"),
                                   "\\\\?\\GLOBALROOT\\Device\\Null"};
    for (const std::string& device : devices) {
        const std::string name = device.substr(device.find_last_of('\\') + 1);
        EXPECT_EQ(failure_of(dir, device), name + ": the path " + device + " names a device, not a file");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / L"clip_part000.mp4")) << "another file was converted";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / L"dir\\talk_part000.mp4")) << "another file was converted";
}

// A dropped path names a file from a drive's root or a share, however it
// spells them; anything else is no file of this computer.
TEST(WindowsPaths, APathFromADrivesRootOrAShareIsAbsolute) {
    const std::pair<std::string, bool> cases[] = {
        {"C:\\v\\x.mkv", true},        {"C:/v/x.mkv", true},
        {"\\\\server\\share\\x.mkv", true}, {"\\\\?\\C:\\v\\x.mkv", true},
        {"\\\\?\\UNC\\server\\share\\x.mkv", true},
        {"C:x.mkv", false},           {"\\v\\x.mkv", false},
        {"x.mkv", false},             {"\\\\server", false},
        {"\\\\.\\C:\\x.mkv", false},    {"http://host/x.mkv", false},
    };
    for (const auto& [path, absolute] : cases) EXPECT_EQ(is_absolute_path(path), absolute) << path;
}

// A path in the form that takes names as they stand is the file it names:
// its pieces go beside it, and its name shows as any other.
TEST(WindowsPaths, APathInTheFormThatTakesNamesAsTheyStandConverts) {
    test::TempFolder dir;
    std::filesystem::copy_file(path_from_utf8(STAND_IN), dir.path() / L"ffmpeg.exe");
    std::ofstream(dir.path() / L"talk.mkv") << "video";
    const std::string path = "\\\\?\\" + (dir / "talk.mkv");
    EXPECT_EQ(parse_source_file(path).shown_name, "talk.mkv");
    EXPECT_EQ(failure_of(dir, path), "");
    EXPECT_EQ(read_file(dir.path() / L"talk_part000.mp4"), "piece");
}

// Claims compare files, not spellings: a file's 8.3 short name and its path
// in the form that takes names as they stand are that file; a file of a
// name that differs by one letter is another.
TEST(WindowsPaths, AFileIsOneHoweverItsPathIsSpelled) {
    test::TempFolder dir;
    std::ofstream(dir.path() / L"talk recording.mkv") << "video";
    std::ofstream(dir.path() / L"talk recordings.mkv") << "video";
    const std::wstring long_name = (dir.path() / L"talk recording.mkv").native();
    wchar_t short_name[MAX_PATH];
    ASSERT_NE(GetShortPathNameW(long_name.c_str(), short_name, MAX_PATH), 0u) << GetLastError();
    ASSERT_NE(std::wstring(short_name), long_name) << "the file has no short name";

    const SourceFile file = parse_source_file(utf8_of(long_name));
    EXPECT_TRUE(same_source_file(file, parse_source_file(utf8_of(short_name)))) << utf8_of(short_name);
    EXPECT_TRUE(same_source_file(file, parse_source_file("\\\\?\\" + utf8_of(long_name))));
    EXPECT_FALSE(same_source_file(file, parse_source_file(dir / "talk recordings.mkv")));
}

// The cross-build folds letter case by the same table: what NTFS takes for
// one name is one, and what it keeps apart (İ and ı among them) two.
TEST(WindowsPaths, LetterCaseIsFoldedAsNtfsFoldsIt) {
    for (const auto& [first, second, one] : test::letter_case_pairs) {
        EXPECT_EQ(folded_name(first) == folded_name(second), one) << first << " and " << second;
    }
}

}  // namespace
}  // namespace vorlo
