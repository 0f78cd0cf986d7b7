#include "support/fuse_mounts.h"

#include "system/child_process.h"
#include "support/processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vorlo::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool is_mounted(const fs::path& mount_point) {
    std::string field = " ";
    field.append(mount_point.string()).push_back(' ');
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        if (line.find(field) != std::string::npos) return true;
    }
    return false;
}

void run_or_throw(const std::vector<std::string>& command) {
    const ExitStatus status = run_process(command);
    if (!status.succeeded()) throw std::runtime_error(command[0] + ": " + status.describe());
}

// Unmounts even while something still has it open, as a drive pulled out.
void unmount(const fs::path& mount_point) { run_process({"/usr/bin/umount", "-l", mount_point.string()}); }

}  // namespace

std::string why_no_fuse(const char* helper) {
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is missing or not this user's to open";
    // Mounting without a setuid helper is root's.
    if (geteuid() != 0) return "mounting a test's own file system needs root";
    if (access(helper, X_OK) != 0) return std::string(helper) + " is not installed (scripts/install-deps test)";
    return "";
}

ExfatVolume::ExfatVolume() : mount_point_(image_folder_.path() / "card") {
    const fs::path image = image_folder_.path() / "card.img";
    std::ofstream(image).close();
    fs::resize_file(image, 64 << 20);
    fs::create_directory(mount_point_);
    run_or_throw({"/bin/sh", "-c", "/usr/sbin/mkfs.exfat \"$1\" > /dev/null", "sh", image.string()});
    // Everyone may write, as on a card that a desktop mounts for its user.
    // As for a card in a reader: the file system's driver is given a block
    // device, which a loop device makes of the image.
    const fs::path device_name = image_folder_.path() / "device";
    run_or_throw({"/bin/sh", "-c", "/usr/sbin/losetup --find --show \"$1\" > \"$2\"", "sh", image.string(),
                  device_name.string()});
    device_ = read_file(device_name);
    device_.erase(device_.find_last_not_of('\n') + 1);
    run_or_throw({exfat_helper, "-o", "umask=0", device_, mount_point_.string()});
}

ExfatVolume::~ExfatVolume() {
    unmount(mount_point_);
    run_process({"/usr/sbin/losetup", "--detach", device_});
}

Share::Share(const fs::path& folder) : mount_point_(mount_folder_.path() / "share") {
    fs::create_directory(mount_point_);
    daemon_ = spawn_like_desktop({share_helper, "-f", folder.string(), mount_point_.string()});
    for (int tries = 0; !is_mounted(mount_point_); ++tries) {
        if (tries == 500) throw std::runtime_error("bindfs did not mount " + folder.string());
        std::this_thread::sleep_for(10ms);
    }
}

Share::~Share() {
    answer_again();
    unmount(mount_point_);
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
}

void Share::stop_answering() const { kill(daemon_, SIGSTOP); }
void Share::answer_again() const { kill(daemon_, SIGCONT); }

}  // namespace vorlo::test
