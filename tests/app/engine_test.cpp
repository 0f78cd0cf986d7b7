/*
 * Checks how the program finds its converter and makes sure that the user may run it. The tests
 * lay out small scripts with chosen modes in a fresh temporary folder, ask locate_executable about
 * them and compare the path it returns as text. make_owner_executable is reached through
 * check_result, which turns both success and an exception into a string, and mode_of then shows
 * what the call left on disk. The last test repeats the check as another user and needs root to do
 * so.
 */
#include "app/engine_check.h"
#include "app/engine_locator.h"
#include "support/forked.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// fs::permissions replaces the whole mode by default, so the file ends with exactly the given
// bits, whatever the script writer or the umask left. It therefore has to come last.
void make_file(const fs::path& file, fs::perms mode) {
    fs::create_directories(file.parent_path());
    test::write_script(file, "exit 0");
    fs::permissions(file, mode);
}

// This is mode 755 and the next constant is 644, so the two differ only in the three execute bits.
const auto rx_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                    fs::perms::others_exec;
const auto rw_r_r =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

TEST(EngineLocator, PrefersACopyShippedWithTheProgramThenAbsolutePathEntriesInOrder) {
    test::TempDir dir;
    const fs::path program = dir.path() / "program", first = dir.path() / "first", second = dir.path() / "second";
    // The libexec copy is looked up from usr/bin, and since results are compared as text, the path
    // found must not keep a ".." in it.
    const fs::path installed_bin = dir.path() / "usr/bin", libexec = dir.path() / "usr/libexec/vorlo-video-cutter";
    make_file(second / "ffmpeg", rx_all);
    // This copy has no execute bit and is still expected to be found: shipped copies count by
    // being there, while PATH entries must be executable.
    make_file(libexec / "ffmpeg", rw_r_r);
    fs::create_directories(installed_bin);
    make_file(dir.path() / "both/bin/ffmpeg", rx_all);
    make_file(dir.path() / "both/libexec/vorlo-video-cutter/ffmpeg", rx_all);
    make_file(dir.path() / "plain/ffmpeg", rw_r_r);
    // A folder usually carries execute bits too, so a test of the mode alone would take this one
    // for a program.
    fs::create_directories(dir.path() / "folder/ffmpeg");
    fs::create_directories(program);
    fs::create_directories(first);

    struct Case {
        std::string what;
        fs::path program_directory;
        std::string path_list;
        std::string found;
    };
    const std::string rel = "relative";
    const Case cases[] = {
        {"PATH in order", program, first.string() + ":" + second.string(), (second / "ffmpeg").string()},
        {"non-executable and folder entries skipped", program,
         (dir.path() / "plain").string() + ":" + (dir.path() / "folder").string() + ":" + second.string(),
         (second / "ffmpeg").string()},
        {"beside the program first, execute bit or not", dir.path() / "plain", second.string(),
         (dir.path() / "plain/ffmpeg").string()},
        {"empty program directory", fs::path(), second.string(), (second / "ffmpeg").string()},
        {"shipped in libexec before PATH", installed_bin, second.string(), (libexec / "ffmpeg").string()},
        {"libexec before beside the program", dir.path() / "both/bin", second.string(),
         (dir.path() / "both/libexec/vorlo-video-cutter/ffmpeg").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(locate_executable("ffmpeg", c.program_directory, c.path_list), c.found);
    }
}

TEST(EngineLocator, NeverSearchesTheWorkingDirectoryOrRelativeEntries) {
    test::TempDir dir;
    // Both copies can be run, so a list that was resolved against the working directory would find
    // one of them. Shells read an empty PATH entry as the working directory, which is why "" and
    // ":" are tried too.
    make_file(dir.path() / "ffmpeg", rx_all);
    make_file(dir.path() / "bin/ffmpeg", rx_all);
    const auto previous = fs::current_path();
    // The working directory belongs to the whole process, so it is put back after the loop, before
    // later tests run and before the temporary folder goes.
    fs::current_path(dir.path());
    for (const char* path_list : {"", ":", ".", "bin", "./bin::"}) {
        SCOPED_TRACE(path_list);
        try {
            locate_executable("ffmpeg", dir.path() / "nowhere", path_list);
            // This is reached only when nothing was thrown. It records the failure without leaving
            // the test, so the other lists are still tried.
            ADD_FAILURE() << "found a converter";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "ffmpeg was not found beside the program or on PATH");
        }
    }
    fs::current_path(previous);
}

std::string check_result(const std::string& path) {
    try {
        make_owner_executable(path);
        return "ok";
    } catch (const std::exception& e) {
        return e.what();
    }
}

fs::perms mode_of(const fs::path& file) { return fs::status(file).permissions(); }

TEST(EngineCheck, AddsOnlyAMissingOwnerExecuteBit) {
    test::TempDir dir;
    const fs::path plain = dir.path() / "plain", ready = dir.path() / "ready";
    make_file(plain, rw_r_r);
    make_file(ready, rx_all);
    EXPECT_EQ(check_result(plain), "ok");
    EXPECT_EQ(mode_of(plain), rw_r_r | fs::perms::owner_exec) << "644 becomes 744";
    EXPECT_EQ(check_result(ready), "ok");
    EXPECT_EQ(mode_of(ready), rx_all);
    EXPECT_EQ(check_result(dir / "missing"), dir / "missing" + ": No such file or directory");
    // A folder exists and may have its execute bit set, so the check has to ask for the kind of
    // file as well as the mode.
    EXPECT_EQ(check_result(dir.path().string()), dir.path().string() + " is not a file");
}

TEST(EngineCheck, AsAnotherUserOnlyAFileThisUserMayExecuteCounts) {
    test::TempDir dir;
    const fs::path system_wide = dir.path() / "system", private_one = dir.path() / "private",
                   unexecutable = dir.path() / "unexecutable";
    make_file(system_wide, rx_all);
    // Mode 744 has the owner's execute bit, so there is nothing to add, yet another user may not
    // run the file. The check must ask what the caller may do.
    make_file(private_one, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    make_file(unexecutable, rw_r_r);
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files that another user checks";

    EXPECT_EQ(test::run_unprivileged([&] { return check_result(system_wide); }), "ok");
    EXPECT_EQ(test::run_unprivileged([&] { return check_result(private_one); }),
              private_one.string() + " may not be executed by this user");
    // With 644 the owner's bit is missing, and only the owner or root may change a mode, so chmod
    // fails with this message.
    EXPECT_EQ(test::run_unprivileged([&] { return check_result(unexecutable); }),
              "cannot make " + unexecutable.string() + " executable: Operation not permitted");
    EXPECT_EQ(mode_of(system_wide), rx_all);
}

}  // namespace
}  // namespace vorlo
