#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorlo {

// A small file held open and locked against every other holder: the lock
// lasts while any process holds the file open, a converter that was handed
// it among them, and goes with the last of them, however it ends. One
// implementation file per platform (flock here, an exclusive share mode on
// Windows).
class LockedFile {
public:
    // Creates `path`, which must not exist, and holds it.
    static LockedFile create(const std::filesystem::path& path);
    // Creates a file in `folder` under a name of its own, a token of 16 hex
    // digits and `extension`, holding `content`, and holds it. It is written
    // under a name that nobody looks at and renamed once it is whole, so
    // that nobody who reads the folder takes it half-written; `durable`:
    // its content and its name are on the disk before it returns.
    static LockedFile create_whole(const std::filesystem::path& folder, std::string_view extension,
                                   std::string_view content, bool durable);
    // Holds `path`, creating it if need be, once no other holder is left.
    static LockedFile wait_for(const std::filesystem::path& path);
    // Holds `path` if nobody else does and it still stands there as a
    // regular file; none if it is held, or has gone.
    static std::optional<LockedFile> try_take(const std::filesystem::path& path);

    // Holds the file behind a handle that this process was handed open and
    // locked by the process that started it.
    static LockedFile adopt(std::intptr_t handle);

    // What a file that another holds says; none if it has gone, is not a
    // regular file (a pipe would hold the reader up for ever), or holds
    // more than `most` bytes.
    static std::optional<std::string> read_held(const std::filesystem::path& path, std::uintmax_t most);

    LockedFile(LockedFile&& other) noexcept;
    LockedFile& operator=(LockedFile&& other) noexcept;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile();

    // Appends `data`, and waits until it is on the disk if `durable`. What
    // could not be written whole, or synced, is cut off again. Throws
    // std::system_error.
    void append(std::string_view data, bool durable);
    // Cuts the file to its first `size` bytes: a tail that cannot be trusted.
    void cut_to(std::uintmax_t size);
    std::string read_all() const;
    // Renames the file, held as it is.
    void rename_to(const std::filesystem::path& path);
    // Removes the file; the hold ends when it is let go.
    void remove();

    const std::filesystem::path& path() const { return path_; }
    // For a child process that is to hold the file with us.
    std::intptr_t native_handle() const { return handle_; }

private:
    static constexpr std::intptr_t no_handle = -1;

    LockedFile(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    void close();  // lets go of the file, if held

    std::intptr_t handle_;
    std::filesystem::path path_;
};

}  // namespace vorlo
