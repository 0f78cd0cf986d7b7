#include "conversion/converter_guard.h"
#include "system/utf8_path.h"
#include "guard_process.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

namespace vorlo::guard {

std::vector<std::string> arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(utf8_of(std::filesystem::path(wide[i])));
    LocalFree(wide);
    return args;
}

// Windows has no polite request: the guard is ended outright, and the job
// it puts itself in ends its converter with it.
void watch_stop_requests() {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        std::fprintf(stderr, "vorlo-video-cutter: the converter may outlive a cancelled run (error %lu)\n",
                     GetLastError());
    }
    // The job's handle stays open as long as the guard lives.
}

bool stop_requested() { return false; }

void end_as(const ExitStatus& status) { std::exit(status.number); }

}  // namespace vorlo::guard
