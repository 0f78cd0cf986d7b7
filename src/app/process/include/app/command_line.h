#pragma once

#include <string>
#include <vector>

namespace vorlo {

// What the program's arguments ask for: a window with the files named (as a
// desktop's "Open With" passes them), or only a word about the program.
struct CommandLine {
    enum class Action { open, help, version, misuse };
    Action action = Action::open;
    std::vector<std::string> files;  // to open: absolute paths, in order
    std::string misuse;              // the word that is no option
};

// Reads the arguments after the program's name. --help and --version ask
// for those; -- ends the options, so that a file whose name begins with '-'
// can be named after it; any other word beginning with '-' before -- is a
// misuse. Each file is read against the folder the program was started
// in; empty words name nothing.
CommandLine read_command_line(const std::vector<std::string>& arguments);

// For --help: how to start the program, in a few lines.
std::string usage_text();
// For --version: "vorlo-video-cutter 0.3.0".
std::string version_text();
// For a misuse: one line that names the word and where help is.
std::string misuse_text(const std::string& word);

}  // namespace vorlo
