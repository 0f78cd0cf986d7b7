/*
 * Keeps two conversions in this process from holding the same source at once. A claim checks a
 * process-wide list and joins it under one lock, and leaves it when destroyed.
 */
#include "conversion/active_sources.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vorlo {
namespace {

struct ActiveSources {
    std::mutex mutex;
    std::vector<std::filesystem::path> paths;
};

// Never destroyed: a worker may release its claim while the process exits.
ActiveSources& active_sources() {
    static auto* sources = new ActiveSources;
    return *sources;
}

// With an error code the comparison returns false instead of throwing, so a path that cannot be
// looked up matches nothing.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

SourceClaim::SourceClaim(std::filesystem::path source) : source_(std::move(source)) {
    auto& active = active_sources();
    std::lock_guard lock(active.mutex);
    const bool busy = std::any_of(active.paths.begin(), active.paths.end(),
                                  [&](const auto& path) { return same_file(path, source_); });
    if (busy) {
        throw std::runtime_error(source_.filename().string() + " is already being converted");
    }
    active.paths.push_back(source_);
}

SourceClaim::~SourceClaim() {
    auto& active = active_sources();
    std::lock_guard lock(active.mutex);
    // Looks for the stored path, not the file, so the entry is found even if the source is gone by
    // now.
    active.paths.erase(std::find(active.paths.begin(), active.paths.end(), source_));
}

}  // namespace vorlo
