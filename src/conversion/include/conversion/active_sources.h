#pragma once

#include <filesystem>

namespace vorlo {

// Marks a source as being converted for as long as the claim lives, so that
// two batches never write the same pieces at once. The same file counts as
// one source however its path is spelled.
class SourceClaim {
public:
    // Throws std::runtime_error when the source is already claimed.
    explicit SourceClaim(std::filesystem::path source);
    ~SourceClaim();

    SourceClaim(const SourceClaim&) = delete;
    SourceClaim& operator=(const SourceClaim&) = delete;

private:
    std::filesystem::path source_;
};

}  // namespace vorlo
