/*
 * Gives a test a scratch folder that lives as long as its object, and writes scripts and reads
 * files whole.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vorlo::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp fills in the X's in place, so path_ is taken only afterwards.
    std::string templ = (fs::temp_directory_path() / "vorlo-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    // Readable by an unprivileged user, for the tests that drop privileges.
    fs::permissions(path_, fs::perms::all);
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void write_script(const fs::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vorlo::test
