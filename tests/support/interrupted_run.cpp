/*
 * Fakes what an interrupted conversion leaves behind without running one: finished pieces are
 * copied from an uninterrupted run into a hidden work folder beside the source, a few bytes of
 * text take the place of the piece being written, and the record, which grows as the pieces are
 * copied, is saved last.
 */
#include "support/interrupted_run.h"

#include "conversion/piece_length.h"
#include "conversion/run_record.h"

#include <fstream>
#include <string>

namespace vorlo::test {

namespace fs = std::filesystem;
using namespace std::string_literals;

fs::path leave_interrupted_run(const fs::path& source, const fs::path& whole, int closed, const fs::path& records) {
    const std::string work = ".vorlo-video-cutter-00000000000000cd";
    const std::string stem = source.stem().string();
    const auto piece = [&](int n) {
        char name[sizeof "_part-2147483648.mp4"];  // room for any int
        std::snprintf(name, sizeof name, "_part%03d.mp4", n);
        return stem + name;
    };
    fs::create_directory(source.parent_path() / work);
    // Fields end in a NUL byte, so the literals need the `s` suffix: a string built from a plain
    // char pointer would stop before it.
    std::string record = "vorlo-video-cutter run 2\n"s + "source\0"s + source.string() + '\0' + "work\0"s + work + '\0';
    const auto state = source_state_of(source);
    record += "source-file\0"s + std::to_string(state->size) + '\0' + std::to_string(state->modified) + '\0' +
              std::to_string(*state->changed) + '\0' + std::to_string(state->identity->volume) + '\0' +
              std::to_string(state->identity->index) + '\0';
    // With `closed` 2, _part000 and _part001 are copied whole and the short file below becomes
    // _part002; with 0, _part000 is the short one and nothing is copied.
    for (int n = 0; n < closed; ++n) {
        const fs::path made = whole / piece(n);
        fs::copy_file(made, source.parent_path() / work / piece(n));
        record += "closed\0"s + std::to_string(n) + '\0' + std::to_string(fs::file_size(made)) + '\0' +
                  std::to_string(piece_length(made)->count()) + '\0';
    }
    std::ofstream(source.parent_path() / work / piece(closed)) << "cut short";
    const fs::path file = records / "0000000000000001.run";
    std::ofstream(file) << record + "interrupted\0"s;
    return file;
}

}  // namespace vorlo::test
