/*
 * Does file work through POSIX calls and std::filesystem. Failed system calls are mostly reported
 * as values, either an errno code in the generic category or an empty optional, so callers must
 * check them. Path spelling, hiding and name checks need no work here, so those functions return
 * their input, nothing or no trouble.
 */
#include "system/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vorlo {

std::error_code folder_write_access(const std::string& folder) {
    // Creating or renaming an entry takes search permission on the folder as well as write
    // permission.
    if (access(folder.c_str(), W_OK | X_OK) == 0) return {};
    return {errno, std::generic_category()};
}

std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return {errno, std::generic_category()};
}

// A file system that cannot refuse to replace (some FUSE ones) is asked
// first: nobody else writes the pieces' names while the program converts.
std::error_code move_file_to_free_name(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel checks and renames in one step, so a name taken meanwhile gives EEXIST instead of
    // being overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Only a missing flag or system call leads to the fallback; any other error is final.
    if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
    struct stat status;
    // lstat does not follow links, so even a dangling link counts as a taken name.
    if (lstat(to.c_str(), &status) == 0) return std::make_error_code(std::errc::file_exists);
    return move_file(from, to);
}

std::error_code sync_file(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    std::error_code ec;
    // A file system that keeps nothing to sync (some FUSE ones) has nothing to wait for.
    if (fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) ec = {errno, std::generic_category()};
    // The error is stored before this, as close may change errno.
    close(fd);
    return ec;
}

// Syncing a file does not secure its name: a new or renamed entry reaches the disk for certain
// only once its folder is synced too.
std::error_code sync_folder(const std::filesystem::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    std::error_code ec;
    if (fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) ec = {errno, std::generic_category()};
    close(fd);
    return ec;
}

std::filesystem::path long_path(const std::filesystem::path& path) { return path; }

bool is_absolute_path(std::string_view utf8_path) { return utf8_path.starts_with('/'); }

std::filesystem::file_type entry_type(const std::filesystem::path& path, std::error_code& ec, bool follow) {
    return (follow ? std::filesystem::status(path, ec) : std::filesystem::symlink_status(path, ec)).type();
}

FolderEntries folder_entries(const std::filesystem::path& folder, std::error_code& ec) {
    FolderEntries entries;
    // increment reports through ec where ++ would throw; after a failure the entries read so far
    // are returned with ec set.
    for (std::filesystem::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
        // Kept apart from ec, so that one entry whose type cannot be read does not end the
        // listing.
        std::error_code type_ec;
        entries.emplace_back(entry->path().filename().string(), entry->symlink_status(type_ec).type());
    }
    return entries;
}

std::error_code make_folder(const std::filesystem::path& folder) {
    if (mkdir(folder.c_str(), 0777) == 0) return {};
    return {errno, std::generic_category()};
}

std::error_code remove_entry(const std::filesystem::path& path) {
    // Removes a file, a link itself rather than its target, or a folder only if it is empty.
    if (::remove(path.c_str()) == 0) return {};
    return {errno, std::generic_category()};
}

void make_writable(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
}

std::optional<std::uintmax_t> file_size_of(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    return size;
}

void hide_file(const std::filesystem::path&) {}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat status;
    // stat follows links, so a link and its target have the same identity.
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<std::int64_t> change_time_of(const std::filesystem::path& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    // Nanoseconds since the epoch: 2 s and 5 ns give 2'000'000'005. The cast comes first so that
    // the product is computed in 64 bits.
    return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
}

std::optional<std::string> name_trouble(std::string_view) { return std::nullopt; }

// Counts UTF-8 bytes, so a two-byte letter counts as 2.
std::size_t file_name_length(std::string_view utf8_name) { return utf8_name.size(); }

const char* const file_name_length_unit = "bytes";

}  // namespace vorlo
