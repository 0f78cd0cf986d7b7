#include "system/locked_file.h"

#include "system/file_access.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>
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

namespace {

std::string new_token() {
    std::random_device random;
    const auto value = (static_cast<std::uint64_t>(random()) << 32) | random();
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

}  // namespace

LockedFile LockedFile::create_whole(const std::filesystem::path& folder, std::string_view extension,
                                    std::string_view content, bool durable) {
    const std::string token = new_token();
    LockedFile file = create(folder / ("." + token + ".new"));
    try {
        file.append(content, durable);
        file.rename_to(folder / (token + std::string(extension)));
        // Its name on the disk too, or a power cut loses a file whose
        // content was synced.
        if (const std::error_code ec = durable ? sync_folder(folder) : std::error_code())
            throw std::system_error(ec, "cannot write the name of " + file.path().string());
    } catch (...) {
        file.remove();
        throw;
    }
    return file;
}

// Its name is not known here; it is only written to, and named in errors.
LockedFile LockedFile::adopt(std::intptr_t handle) { return LockedFile(handle, "the run's record"); }

}  // namespace vorlo
