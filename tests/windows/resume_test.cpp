// A conversion that the program's end (a shutdown, a task manager's end of
// the program) interrupts keeps its closed pieces, and goes on from them:
// here the program's guard is ended outright, as Windows ends a program.

#include "conversion/conversion_job.h"
#include "system/utf8_path.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// Read in binary so that bytes compare as they are on disk. A file that is missing reads as an
// empty string, not as an error.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An environment variable for the stand-in converter, while it lives.
class Setting {
public:
    Setting(const wchar_t* name, const std::wstring& value) : name_(name) { _wputenv_s(name, value.c_str()); }
    ~Setting() { _wputenv_s(name_, L""); }
    // A copy's destructor would end the setting while the original still lives.
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    // Kept as a pointer, not copied: the name must outlive the object, as a literal does.
    const wchar_t* name_;
};

// With an earlier piece at stake the closed piece waits in the work folder;
// without, it moves into place as soon as it is closed.
TEST(WindowsResume, AConversionTheProgramsEndInterruptedGoesOnFromItsClosedPiece) {
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "an earlier piece" : "no earlier piece");
        test::TempFolder dir;
        fs::copy_file(path_from_utf8(STAND_IN), dir.path() / L"ffmpeg.exe");
        // The converter inherits the environment when it starts, so both settings come before the
        // first conversion and last through the second.
        const Setting piece(L"VORLO_STAND_IN_PIECE", path_from_utf8(WHOLE_PIECE).native());
        const Setting args(L"VORLO_STAND_IN_ARGS", (dir.path() / L"args.txt").native());
        const std::string source = dir / "held talk.mov";
        std::ofstream(path_from_utf8(source)) << "video";
        if (earlier) std::ofstream(dir.path() / L"held talk_part000.mp4") << "earlier";
        fs::create_directory(dir.path() / L"records");
        const RunRecords records(dir.path() / L"records");
        const Converter converter{dir / "ffmpeg.exe", VORLO_GUARD};
        {
            RunRecord record = records.look().record(source);
            ConversionStop stop;
            // convert_to_pieces keeps this thread busy until the run ends, so another thread has
            // to watch the records and stop it.
            std::thread program_ends([&] {
                // Waits at most 300 times 100 ms, about 30 seconds, then stops the run anyway: a
                // piece that never closes fails the checks below instead of hanging the test.
                for (int i = 0; i < 300; ++i) {
                    const auto runs = records.look().runs();
                    if (!runs.empty() && runs.front().placed_early == (earlier ? 0u : 1u) &&
                        !runs.front().closed.empty())
                        break;
                    Sleep(100);
                }
                // Set before the request, so that the conversion finds it already set when its
                // child ends.
                stop.keep = true;
                stop.child.request();
            });
            // EXPECT, not ASSERT: a return from here would destroy a thread not yet joined, which
            // ends the whole test program.
            EXPECT_THROW(convert_to_pieces(converter, parse_source_file(source), record, nullptr, &stop),
                         ConversionCancelled);
            program_ends.join();
        }
        const std::vector<RecordedRun> interrupted = records.interrupted_runs();
        ASSERT_EQ(interrupted.size(), 1u) << "the run was not kept";
        ASSERT_EQ(interrupted.front().closed.size(), 1u);
        const fs::path work = dir.path() / path_from_utf8(interrupted.front().work_folder);
        EXPECT_FALSE(fs::exists(work / L"held talk_part001.mp4")) << "the piece being written was kept";
        if (earlier) {
            EXPECT_EQ(read_file(dir.path() / L"held talk_part000.mp4"), "earlier");
        }
        // Taken before the run goes on, to compare with the piece at the end.
        const std::string kept = read_file((earlier ? work : dir.path()) / L"held talk_part000.mp4");
        ASSERT_FALSE(kept.empty());
        {
            RunRecord record = records.look().resume(interrupted.front().record);
            // The count takes in the kept piece: 000 from before and 001 from this run make 2.
            EXPECT_EQ(convert_to_pieces(converter, parse_source_file(source), record), 2u);
        }
        std::vector<std::string> given;
        std::istringstream lines(read_file(dir.path() / L"args.txt"));
        for (std::string line; std::getline(lines, line);) given.push_back(line);
        const auto seek = std::find(given.begin(), given.end(), "-ss");
        ASSERT_NE(seek, given.end()) << "not told where to start";
        EXPECT_LT(seek, std::find(given.begin(), given.end(), "-i")) << "told after the input";
        // The new run starts where the closed piece ends: after a piece of 2.5 seconds, -ss would
        // be 2.5.
        EXPECT_NEAR(std::stod(*(seek + 1)),
                    std::chrono::duration<double>(interrupted.front().closed[0].length).count(), 1e-6);
        const auto next = std::find(given.begin(), given.end(), "-segment_start_number");
        ASSERT_NE(next, given.end());
        // Numbers start at 0, so with 000 closed the next is 1; starting at 0 again would reuse
        // the kept piece's name.
        EXPECT_EQ(*(next + 1), "1");
        // Compared inside EXPECT_TRUE so that a failure does not print the bytes of both pieces.
        EXPECT_TRUE(read_file(dir.path() / L"held talk_part000.mp4") == kept) << "the kept piece changed";
        EXPECT_TRUE(fs::exists(dir.path() / L"held talk_part001.mp4"));
        EXPECT_FALSE(fs::exists(work));
        EXPECT_TRUE(records.interrupted_runs().empty());
    }
}

}  // namespace
}  // namespace vorlo
