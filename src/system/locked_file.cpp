#include "system/locked_file.h"

#include <utility>

namespace vorlo {

// What holding a file means is the platform's (close(), one file each); who
// holds it is this.
LockedFile::LockedFile(LockedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, no_handle)), path_(std::move(other.path_)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
    close();
    handle_ = std::exchange(other.handle_, no_handle);
    path_ = std::move(other.path_);
    return *this;
}

LockedFile::~LockedFile() { close(); }

// Its name is not known here; it is only written to, and named in errors.
LockedFile LockedFile::adopt(std::intptr_t handle) { return LockedFile(handle, "the run's record"); }

}  // namespace vorlo
