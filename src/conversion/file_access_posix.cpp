/*
 * Carries out file operations through POSIX calls, turning a failed call's errno into a
 * generic-category error code, while hiding files and checking names need no work here.
 */
#include "file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vorlo {

std::error_code folder_write_access(const std::string& folder) {
    // Creating an entry in a folder takes both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) == 0) return {};
    return {errno, std::generic_category()};
}

std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return {errno, std::generic_category()};
}

std::error_code sync_file(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    std::error_code ec;
    // A file system that keeps nothing to sync (some FUSE ones) has nothing to wait for.
    if (fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) ec = {errno, std::generic_category()};
    // The sync error is already held in ec, so a change of errno by close cannot replace it.
    close(fd);
    return ec;
}

void hide_file(const std::filesystem::path&) {}

std::optional<std::string> name_trouble(std::string_view) { return std::nullopt; }

std::size_t file_name_length(std::string_view utf8_name) { return utf8_name.size(); }

const char* const file_name_length_unit = "bytes";

}  // namespace vorlo
