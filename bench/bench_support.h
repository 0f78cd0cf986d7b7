#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vorlo::bench {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Starts `argv` with standard input and error on /dev/null and PATH set to
// the system's directories; returns its process id.
pid_t spawn_quietly(const std::vector<std::string>& argv);

// Ends a process started by spawn_quietly and collects it.
void stop(pid_t pid);

// CPU seconds a process has used itself, its children excluded.
double own_cpu_seconds(pid_t pid);

// Peak resident memory of a process so far, in KiB.
long peak_resident_kib(pid_t pid);

}  // namespace vorlo::bench
