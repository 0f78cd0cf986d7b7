// The settlement's file calls as the system makes them.

#include "conversion/settlement_files.h"

#include "system/file_access.h"

namespace vorlo {
namespace {

class SystemFiles final : public SettlementFiles {
public:
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return move_file(from, to);
    }
    std::error_code rename_to_free_name(const std::filesystem::path& from,
                                        const std::filesystem::path& to) override {
        return move_file_to_free_name(from, to);
    }
    // Windows refuses to remove a read-only file: one that the user made
    // read-only goes all the same once nothing needs it.
    std::error_code remove(const std::filesystem::path& path) override {
        std::error_code ec = remove_entry(path);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            make_writable(path);
            ec = remove_entry(path);
        }
        return ec;
    }
    std::error_code sync(const std::filesystem::path& path, bool folder) override {
        return folder ? sync_folder(path) : sync_file(path);
    }
    Entries list(const std::filesystem::path& folder, std::error_code& ec) override {
        return folder_entries(folder, ec);
    }
    std::error_code make_folder(const std::filesystem::path& folder) override { return vorlo::make_folder(folder); }
    std::uintmax_t size_of(const std::filesystem::path& file, std::error_code& ec) override {
        return std::filesystem::file_size(file, ec);
    }
    std::filesystem::file_type type_of(const std::filesystem::path& path, std::error_code& ec) override {
        return entry_type(path, ec);
    }
};

}  // namespace

SettlementFiles& system_files() {
    static SystemFiles files;
    return files;
}

}  // namespace vorlo
