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

// Ends a child process and collects it.
void stop(pid_t pid);

// CPU seconds a process has used itself, its children excluded.
double own_cpu_seconds(pid_t pid);

// Peak resident memory of a process so far, in KiB.
long peak_resident_kib(pid_t pid);

}  // namespace vorlo::bench
