#include "batch/claims.h"

#include "conversion/utf8_path.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

fs::path folder_of(const SourceFile& file) {
    return path_from_utf8(file.parts.directory.empty() ? "." : file.parts.directory);
}

bool same_pieces(const SourceFile& a, const SourceFile& b) {
    return a.parts.name == b.parts.name && same_file(folder_of(a), folder_of(b));
}

// Whether the pieces of `writer` would be written over `file`.
bool writes_over(const SourceFile& writer, const SourceFile& file) {
    return is_piece_name(writer.parts, file.parts.filename) && same_file(folder_of(writer), folder_of(file));
}

std::string state_of(bool running) { return running ? "is being converted" : "is waiting to be converted"; }

}  // namespace

void Claims::queue(const SourceFile& file) {
    std::lock_guard lock(mutex_);
    entries_.push_back({&file, false});
}

void Claims::start(const SourceFile& file) {
    std::lock_guard lock(mutex_);
    const auto self =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.file == &file; });
    for (const Entry& other : entries_) {
        if (other.file == &file) continue;
        const std::string& name = file.shown_name;
        const std::string& other_name = other.file->shown_name;
        if (other.running && same_file(other.file->path, file.path)) {
            throw std::runtime_error(name + " is already being converted");
        }
        if (other.running && same_pieces(*other.file, file)) {
            throw std::runtime_error(name + ": its pieces would be written over those of " + other_name +
                                     ", which is being converted");
        }
        if (writes_over(file, *other.file)) {
            throw std::runtime_error(name + ": its pieces would be written over " + other_name + ", which " +
                                     state_of(other.running));
        }
        if (other.running && writes_over(*other.file, file)) {
            throw std::runtime_error(name + " is being written as a piece of " + other_name);
        }
    }
    if (self == entries_.end()) {
        entries_.push_back({&file, true});
    } else {
        self->running = true;
    }
}

void Claims::release(const SourceFile& file) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.file == &file; });
}

}  // namespace vorlo
