/*
 * Runs read_command_line over a table of argument lists and compares the action, files and misuse
 * text it returns. The lists start at the first real argument, with no program name in front.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vorlo {
namespace {

// Misuse, help and version expect an empty file list even after a file name, as in "talk.mp4" then
// "--version". An argument after "--" is a file whatever it looks like, so "--help" there becomes
// here + "/--help".
TEST(CommandLine, ReadsOptionsUntilTheyEndAndFilesAgainstTheStartingFolder) {
    using Action = CommandLine::Action;
    const std::string here = std::filesystem::current_path().string();
    const struct {
        std::vector<std::string> arguments;
        Action action;
        std::vector<std::string> files;
        std::string misuse;
    } cases[] = {
        {{}, Action::open, {}, ""},
        {{"talk.mp4", "/v/lab.mkv", ""}, Action::open, {here + "/talk.mp4", "/v/lab.mkv"}, ""},
        {{"--help"}, Action::help, {}, ""},
        {{"talk.mp4", "--version"}, Action::version, {}, ""},
        {{"--", "-dash.mkv", "--help"}, Action::open, {here + "/-dash.mkv", here + "/--help"}, ""},
        {{"-dash.mkv"}, Action::misuse, {}, "-dash.mkv"},
        {{"talk.mp4", "--hepl"}, Action::misuse, {}, "--hepl"},
        {{"-"}, Action::misuse, {}, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine command = read_command_line(c.arguments);
        EXPECT_EQ(command.action, c.action);
        EXPECT_EQ(command.files, c.files);
        EXPECT_EQ(command.misuse, c.misuse);
    }
}

}  // namespace
}  // namespace vorlo
