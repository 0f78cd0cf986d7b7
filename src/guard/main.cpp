// The converter's guard: started by the window for each conversion, with
// the run's record handed open, as
//   vorlo-video-cutter-guard RECORD_HANDLE CONVERTER ARGUMENTS...
// It ends as the converter ended.

#include "conversion/converter_guard.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    const std::vector<std::string> args = vorlo::guard::arguments(argc, argv);
    if (args.size() < 2) {
        std::fputs("usage: vorlo-video-cutter-guard RECORD_HANDLE CONVERTER [ARGUMENT]...\n", stderr);
        return 2;
    }
    try {
        const std::intptr_t record = static_cast<std::intptr_t>(std::stoll(args[0]));
        vorlo::guard::end_as(vorlo::guard::run(record, {args.begin() + 1, args.end()}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlo-video-cutter-guard: %s\n", e.what());
        return 70;
    }
}
