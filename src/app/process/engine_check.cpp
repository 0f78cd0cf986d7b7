/*
 * Takes the converter through three checks that build on each other, and throws at the first that
 * fails: the path is a regular file, its owner-execute bit is set or can be added, and the
 * platform lets this user run it.
 */
#include "app/engine_check.h"

#include "system/error_text.h"
#include "system/utf8_path.h"
#include "app/platform.h"

#include <filesystem>
#include <stdexcept>

namespace vorlo {

namespace fs = std::filesystem;

void make_owner_executable(const std::string& ffmpeg_path) {
    const fs::path file = path_from_utf8(ffmpeg_path);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec) throw std::runtime_error(ffmpeg_path + ": " + error_text(ec));
    if (!fs::is_regular_file(status)) throw std::runtime_error(ffmpeg_path + " is not a file");

    if ((status.permissions() & fs::perms::owner_exec) == fs::perms::none) {
        fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add, ec);
        if (ec) throw std::runtime_error("cannot make " + ffmpeg_path + " executable: " + error_text(ec));
    }
    // The owner bit alone proves nothing for other users: another user's file with mode 0700
    // passes the step above and is refused here.
    if (!platform::may_execute(file)) {
        throw std::runtime_error(ffmpeg_path + " may not be executed by this user");
    }
}

}  // namespace vorlo
