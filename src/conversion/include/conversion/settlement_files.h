#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vorlo {

// Every file call that settling a run makes, behind one small interface, so
// that a test can make any one of them fail, or stop the settlement there.
// Paths are as the system's own file calls take them (long_path).
class SettlementFiles {
public:
    virtual ~SettlementFiles() = default;

    using Entries = std::vector<std::pair<std::string, std::filesystem::file_type>>;

    // Renames, replacing a file at `to`; a missing `from` is
    // no_such_file_or_directory.
    virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // The same where nothing stands at `to`: file_exists where something does.
    virtual std::error_code rename_to_free_name(const std::filesystem::path& from,
                                                const std::filesystem::path& to) = 0;
    // Removes a file or an empty folder, a read-only file too.
    virtual std::error_code remove(const std::filesystem::path& path) = 0;
    // Waits until a file's data, or a folder's names, are on the disk.
    virtual std::error_code sync(const std::filesystem::path& path, bool folder) = 0;
    // The names in a folder (UTF-8) with their kinds, links not followed.
    virtual Entries list(const std::filesystem::path& folder, std::error_code& ec) = 0;
    virtual std::error_code make_folder(const std::filesystem::path& folder) = 0;
    // A file's size; `ec` says why it cannot be read.
    virtual std::uintmax_t size_of(const std::filesystem::path& file, std::error_code& ec) = 0;
    // What is at `path`, a link not followed; `ec` says why it cannot be
    // told (no_such_file_or_directory where nothing is).
    virtual std::filesystem::file_type type_of(const std::filesystem::path& path, std::error_code& ec) = 0;
};

// The system's own.
SettlementFiles& system_files();

}  // namespace vorlo
