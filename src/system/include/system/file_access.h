#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vorlo {

// Whether this user may create files in `folder`: the error that creating
// one would meet, or none. One implementation file per platform.
std::error_code folder_write_access(const std::string& folder);

// Renames `from` to `to`, replacing a file there: the error with the
// system's own reason (a piece open in another program on Windows), and a
// missing `from` as no_such_file_or_directory everywhere.
std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to);
// The same where nothing stands at `to`: file_exists where something does,
// whatever its letter case on a file system that ignores it.
std::error_code move_file_to_free_name(const std::filesystem::path& from, const std::filesystem::path& to);

// The path as this system's own file calls take it whatever its length: on
// Windows the \\?\ form of an absolute path, which lifts the limit of 260
// characters where the system has not lifted it for every program; the same
// path here. The functions below take such paths.
std::filesystem::path long_path(const std::filesystem::path& path);

// Whether a dropped path names a file wherever the program stands: here
// one from the root; on Windows one from a drive's root (C:\v), a share
// (\\server\share\v) or the \\?\ form of either, which C++'s own is_absolute
// does not take for absolute as MinGW builds it.
bool is_absolute_path(std::string_view utf8_path);

// What is at `path`: a link is a link unless `follow` says to look through
// it. Errors as ec (a missing entry: no_such_file_or_directory).
std::filesystem::file_type entry_type(const std::filesystem::path& path, std::error_code& ec, bool follow = false);

// The names in `folder` (UTF-8) with their kinds, links not followed.
using FolderEntries = std::vector<std::pair<std::string, std::filesystem::file_type>>;
FolderEntries folder_entries(const std::filesystem::path& folder, std::error_code& ec);

// Creates a folder (file_exists where there is one), removes a file or an
// empty folder (no_such_file_or_directory where there is none).
std::error_code make_folder(const std::filesystem::path& folder);
std::error_code remove_entry(const std::filesystem::path& path);

// Lets a read-only file be removed: Windows refuses to remove one.
void make_writable(const std::filesystem::path& file);

// The file's size, or none where it cannot be read.
std::optional<std::uintmax_t> file_size_of(const std::filesystem::path& file);

// Waits until the file's data is on the disk.
std::error_code sync_file(const std::filesystem::path& file);

// Waits until the folder's names (what was renamed into it, out of it, or
// removed) are on the disk.
std::error_code sync_folder(const std::filesystem::path& folder);

// Hides a file or folder from the file manager where a leading dot does not
// (Windows); nothing here.
void hide_file(const std::filesystem::path& path);

// Why this system cannot open the file by the name it is given, where the
// name is at fault: on Windows a folder or file name that ends in a dot or
// a space (the system would open another file), a name it reserves for a
// device (CON, NUL, COM1…) or one with a character it does not allow. None
// here.
std::optional<std::string> name_trouble(std::string_view utf8_path);

// Which file a path names, however the path spells it (through a link, an
// 8.3 short name on Windows, a namespace's prefix): the device and inode
// here, the volume's serial number and the file's index on Windows. None
// where the file cannot be asked (missing, out of reach) or the path names a
// device rather than a file; the file is opened for no access at all.
struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t index;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// When anything of the file last changed, its data or what is said of it
// (a modification time set back among them): the change time here, in
// nanoseconds; on Windows its ChangeTime, in the system's ticks. None where
// the file cannot be asked.
std::optional<std::int64_t> change_time_of(const std::filesystem::path& path);

// How long a file name is by the measure of this system's file systems,
// which allow 255 of it: bytes here, UTF-16 units on Windows (NTFS).
std::size_t file_name_length(std::string_view utf8_name);
// What file_name_length counts, as a user would call it.
extern const char* const file_name_length_unit;

}  // namespace vorlo
