#pragma once

#include "support/temp_dir.h"

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vorlo::test {

// File systems of FUSE, mounted for one test and unmounted after it: the
// real exFAT of memory cards, and a share whose server can stop answering.
// Mounting needs /dev/fuse and the mount helpers (scripts/install-deps
// test installs them); where either is missing, `why_no_fuse` says which.
std::string why_no_fuse(const char* helper);
inline constexpr const char* exfat_helper = "/usr/sbin/mount.exfat-fuse";
inline constexpr const char* share_helper = "/usr/bin/bindfs";

// A fresh exFAT file system of 64 MiB, mounted at `path()`.
class ExfatVolume {
public:
    ExfatVolume();
    ~ExfatVolume();
    ExfatVolume(const ExfatVolume&) = delete;
    ExfatVolume& operator=(const ExfatVolume&) = delete;

    const std::filesystem::path& path() const { return mount_point_; }
    std::string operator/(const std::string& name) const { return (mount_point_ / name).string(); }

private:
    TempDir image_folder_;
    std::filesystem::path mount_point_;
    std::string device_;
};

// `folder` shown again at `path()` by a daemon of its own (bindfs), which
// `stop_answering` freezes as a network server that went away leaves a
// share: everything that then touches `path()` waits until `answer_again`.
class Share {
public:
    explicit Share(const std::filesystem::path& folder);
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    const std::filesystem::path& path() const { return mount_point_; }
    std::string operator/(const std::string& name) const { return (mount_point_ / name).string(); }
    void stop_answering() const;
    void answer_again() const;

private:
    TempDir mount_folder_;
    std::filesystem::path mount_point_;
    pid_t daemon_;
};

}  // namespace vorlo::test
