#pragma once

#include "system/locked_file.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlo {

// What a drop has yet to convert, kept beside the run records while its
// batch runs, so that a drop the program did not see through (a crash, a
// logout, a power cut, a window closed while it converted) comes back at
// the next start. Its window holds it; one that nobody holds is of a drop
// that was interrupted. A drop that was cancelled or is done leaves none.
class KeptDrop {
public:
    // Writes the drop's files, on the disk before it returns. Throws
    // std::system_error.
    static KeptDrop write(const std::filesystem::path& folder, const std::vector<std::string>& paths);

    KeptDrop(KeptDrop&&) noexcept;
    KeptDrop& operator=(KeptDrop&&) noexcept;
    ~KeptDrop();  // lets go of it as it is: a later start finds it interrupted

    // The file at `index` started converting under the run record named by
    // `token` (on the disk before it returns); it ended (finished or
    // failed). Throws std::system_error.
    void started(std::size_t index, const std::string& token);
    void ended(std::size_t index);

    // Nothing of the drop is left to do, or the user gave it up.
    void remove();

private:
    explicit KeptDrop(LockedFile file);
    std::unique_ptr<LockedFile> file_;
};

// What an interrupted drop that nobody holds says.
struct InterruptedDrop {
    std::filesystem::path file;
    std::vector<std::string> paths;
    std::vector<bool> ended;
    std::map<std::size_t, std::string> started;  // the run record's token, by the file's index
};

// Removes an interrupted drop that nobody else has taken up meanwhile.
void remove_interrupted_drop(const std::filesystem::path& file);

// The interrupted drops in `folder`, oldest first; what is not a kept drop
// is left out.
std::vector<InterruptedDrop> interrupted_drops(const std::filesystem::path& folder);

}  // namespace vorlo
