#pragma once

#include <filesystem>
#include <string>

namespace vorlo::test {

// A fresh folder under the system's temporary folder, removed with all its
// contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes an executable shell script.
void write_script(const std::filesystem::path& file, const std::string& body);

std::string read_file(const std::filesystem::path& file);

}  // namespace vorlo::test
