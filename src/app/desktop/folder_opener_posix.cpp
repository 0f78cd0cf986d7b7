// xdg-open, found on PATH and run as a child of its own: no shell or Tcl
// ever reads the folder's name. A thread of its own waits for it, so that
// no zombie is left and the window never waits.

#include "folder_opener.h"

#include "app/background_error.h"
#include "system/child_process.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace vorlo {
namespace {

std::string on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const std::string candidate = std::string(folders.substr(0, colon)) + "/" + std::string(program);
        if (candidate.front() == '/' && access(candidate.c_str(), X_OK) == 0) return candidate;
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
    }
    return "";
}

}  // namespace

void open_folder(const std::string& folder) {
    const std::string opener = on_path("xdg-open");
    if (opener.empty()) return report_background_error("could not open the folder of the pieces: no xdg-open");
    // It holds only its own copies: nothing it touches can go before it ends.
    std::thread([argv = std::vector<std::string>{opener, folder}] {
        try {
            const ExitStatus status = run_process(argv);
            if (!status.succeeded()) {
                report_background_error("could not open the folder of the pieces: xdg-open ended with " +
                                        status.describe());
            }
        } catch (const std::exception& e) {
            report_background_error(std::string("could not open the folder of the pieces: ") + e.what());
        }
    }).detach();
}

}  // namespace vorlo
