#include "system/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vorlo {
namespace {

std::system_error os_error(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// Every holder opens the file for appending (a handed-on descriptor keeps
// it): each write goes to the file's end, never over what another wrote, at
// whatever offset its descriptor stands.

// Whether `fd` is still the file that stands at `path`: a holder removes
// its file before it lets go, and a file taken after that is nobody's.
bool still_at(int fd, const std::filesystem::path& path) {
    struct stat held {}, there {};
    return fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && stat(path.c_str(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

}  // namespace

LockedFile LockedFile::create(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw os_error("cannot create " + path.string());
    LockedFile file(fd, path);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) throw os_error("cannot lock " + path.string());
    return file;
}

LockedFile LockedFile::wait_for(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw os_error("cannot open " + path.string());
    LockedFile file(fd, path);
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) throw os_error("cannot lock " + path.string());
    }
    return file;
}

std::optional<LockedFile> LockedFile::try_take(const std::filesystem::path& path) {
    // Not blocked by a pipe put under the name: only a regular file is held.
    const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    LockedFile file(fd, path);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !still_at(fd, path)) return std::nullopt;
    return file;
}

std::optional<std::string> LockedFile::read_held(const std::filesystem::path& path, std::uintmax_t most) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    const LockedFile file(fd, path);  // read only, never locked
    struct stat held {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || static_cast<std::uintmax_t>(held.st_size) > most)
        return std::nullopt;
    return file.read_all();
}

void LockedFile::close() {
    if (handle_ != no_handle) ::close(fd_of(handle_));
    handle_ = no_handle;
}

// A note written in part, or not known to be on the disk, is cut back off:
// what the next holder appends never runs on from half a note.
void LockedFile::append(std::string_view data, bool durable) {
    const off_t before = lseek(fd_of(handle_), 0, SEEK_END);
    if (before < 0) throw os_error("cannot write " + path_.string());
    const auto cut_back = [&] {
        const std::system_error error = os_error("cannot write " + path_.string());
        // Should the cut fail as well, the next reader stops at the torn note.
        [[maybe_unused]] const int cut = ftruncate(fd_of(handle_), before);
        return error;
    };
    while (!data.empty()) {
        const ssize_t written = write(fd_of(handle_), data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw cut_back();
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    if (durable && fdatasync(fd_of(handle_)) != 0) throw cut_back();
}

void LockedFile::cut_to(std::uintmax_t size) {
    if (ftruncate(fd_of(handle_), static_cast<off_t>(size)) != 0) throw os_error("cannot write " + path_.string());
}

std::string LockedFile::read_all() const {
    std::string content;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd_of(handle_), buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

void LockedFile::rename_to(const std::filesystem::path& path) {
    if (::rename(path_.c_str(), path.c_str()) != 0) throw os_error("cannot rename " + path_.string());
    path_ = path;
}

void LockedFile::remove() { unlink(path_.c_str()); }

}  // namespace vorlo
