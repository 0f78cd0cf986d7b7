/*
 * Turns the argument words into one CommandLine and builds the texts printed for help, version and
 * misuse. Words are read left to right, and the first option other than "--" settles the result at
 * once, discarding files gathered before it.
 */
#include "app/command_line.h"

#include "system/utf8_path.h"

#include <filesystem>

namespace vorlo {

CommandLine read_command_line(const std::vector<std::string>& arguments) {
    CommandLine command;
    bool options_ended = false;
    for (const std::string& argument : arguments) {
        // "a.mov -- -b.mov" names two files, while "-b.mov" without the "--" is misuse, and so is
        // a lone "-".
        if (!options_ended && argument.starts_with("-")) {
            if (argument == "--") {
                options_ended = true;
                continue;
            }
            if (argument == "--help") return {CommandLine::Action::help, {}, {}};
            if (argument == "--version") return {CommandLine::Action::version, {}, {}};
            return {CommandLine::Action::misuse, {}, argument};
        }
        if (!argument.empty()) {
            // Made absolute here, while this process's folder is the right base: a window that
            // takes the files over may run in another one.
            command.files.push_back(utf8_of(std::filesystem::absolute(path_from_utf8(argument))));
        }
    }
    return command;
}

std::string usage_text() {
    return "Usage: vorlo-video-cutter [OPTION]... [--] [FILE]...\n"
           "Cuts videos into MP4 pieces of 15 minutes, 720 lines high, beside them.\n"
           "Opens a window to drop videos on; FILEs are converted as if dropped, or\n"
           "handed to the window of this user already open on this display.\n"
           "\n"
           "  --help      show this help and end\n"
           "  --version   show the version and end\n"
           "  --          end of the options: every word after it is a FILE\n"
           "\n"
           "See vorlo-video-cutter(1) for the converter it uses and the files it writes.\n";
}

std::string version_text() { return std::string("vorlo-video-cutter ") + VORLO_VERSION + "\n"; }

std::string misuse_text(const std::string& word) {
    return "vorlo-video-cutter: unknown option '" + word + "' (a file of that name goes after --); " +
           "try 'vorlo-video-cutter --help'\n";
}

}  // namespace vorlo
