// ddhost as a user drives it: usage errors, where global options may stand,
// which component files it loads, and output that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using support::runDdhost;

// Each argument list is misused in a different way: no command at all, an unknown command or
// option, a command missing its name or given one too many, an option the command does not take, a
// global option with no value, and two commands at once. Every one must exit with status 2 and say
// why on standard error. --help is checked last and exits with 0, so status 2 is kept for misuse
// and not given to every call that runs no command.
TEST(DdhostCommandLine, EveryUsageErrorEndsWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases{
        {},
        {"no_such_command"},
        {"info", "--no-such-option"},
        {"describe", "--values"},
        {"run"},
        {"run", "loop_test", "extra"},
        {"list", "--trace"},
        {"show", "tag", "--address", "3"},
        {"--component"},
        {"info", "describe"},
    };
    for (const auto& arguments : cases) {
        // Printing the argument list into the trace shows which case failed, since all cases share
        // one loop.
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto outcome = runDdhost(arguments);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err, "");
    }
    EXPECT_EQ(runDdhost({"--help"}).status, 0);
}

// --version names the build and the component; it needs no command, every other use does.
TEST(DdhostCommandLine, VersionNamesTheBuildAndTheComponent) {
    const auto version = runDdhost({"--version"});
    ASSERT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(std::regex_match(version.out,
                                 std::regex("ddhost build ([0-9a-f]{12}(-modified)?|unknown) \\([A-Za-z]*\\)\n"
                                            "component VEREVI_D52046337[^ ]* version 1\\.4\\.188\\.39 \\(.+\\)\n")))
        << version.out;
    // Even when the component cannot be loaded, --version still prints the build's own line first.
    // It then exits with 1 and names the missing path on standard error.
    const auto elsewhere = runDdhost({"--version", "--component", "/nonexistent/component.so"});
    EXPECT_EQ(elsewhere.status, 1);
    // rfind with a start position of 0 can only match at the front, so a result of 0 means the
    // output begins with that text.
    EXPECT_EQ(elsewhere.out.rfind("ddhost build ", 0), 0U) << "the build's version, though the component is missing";
    EXPECT_NE(elsewhere.err.find("/nonexistent/component.so"), std::string::npos) << elsewhere.err;
}

// The everyday commands say in their help what they do and how to call them.
TEST(DdhostCommandLine, TheEverydayCommandsHelpShowsTheirUsageAndAnExample) {
    for (const std::string command : {"list", "show", "monitor", "diff"}) {
        SCOPED_TRACE(command);
        const auto help = runDdhost({command, "--help"});
        EXPECT_EQ(help.status, 0) << help.err;
        // The leading newline means the usage line must start a line of its own, after some text
        // that comes before it in the help.
        EXPECT_NE(help.out.find("\nUsage: ddhost " + command + " [OPTIONS]"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("\nExample: ddhost " + command + " "), std::string::npos) << help.out;
    }
}

TEST(DdhostCommandLine, TheComponentOptionMayStandAnywhere) {
    const auto before = runDdhost({"--component", support::componentPath, "info"});
    // The same option is given before and after the command. Both outputs must match byte for
    // byte, so where the option stands has no effect.
    const auto after = runDdhost({"info", "--component", support::componentPath});
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out, before.out);
    // A component that cannot be loaded gives status 1 and not the usage status 2, even with the
    // option given after the command and with --json.
    EXPECT_EQ(runDdhost({"describe", "--json", "--component", "/nonexistent/x.so"}).status, 1);
}

TEST(DdhostCommandLine, ComponentsAreFilesCheckedBeforeLoading) {
    const support::ScratchDirectory files;
    const auto truncated = (files / "truncated.so").string();
    std::filesystem::copy_file(support::componentPath, truncated);
    // Halving the copy's size cuts off the back of the file, so the loader is expected to name the
    // failing check and not crash.
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
    const auto text = files.write("text.so", "not a module");
    const struct {
        std::string component;
        std::string error;
    } cases[] = {
        {truncated, "cannot load component " + truncated + ": a loadable segment ends beyond the end of the file"},
        {text, "cannot load component " + text + ": it is no ELF file"},
        {"", "cannot load component \"\": an empty path names no file"},
        // A name without a slash is a file in the working folder, never a library found on the library path.
        {"libc.so.6", "cannot load component libc.so.6: No such file or directory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.component);
        const auto outcome = runDdhost({"--component", test.component, "info"});
        EXPECT_EQ(outcome.status, 1);
        // Each message must begin with the "ddhost: " prefix followed by the whole expected
        // reason. Any text may follow it.
        EXPECT_EQ(outcome.err.rfind("ddhost: " + test.error, 0), 0U) << outcome.err;
    }
}

TEST(DdhostCommandLine, AComponentCopiedUnderAnotherNameLoads) {
    const support::ScratchDirectory files;
    // The space in the name checks that the path is passed as one argument and is not split.
    const auto renamed = (files / "copy renamed.so").string();
    std::filesystem::copy_file(support::componentPath, renamed);
    const auto outcome = runDdhost({"--component", renamed, "info"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // Location is followed by padding spaces, and the trailing newline makes the expected folder
    // the whole line. The scratch folder is made absolute, since the program reports an absolute
    // path.
    EXPECT_NE(outcome.out.find("Location:      " + std::filesystem::absolute(files.path()).string() + "\n"),
              std::string::npos)
        << outcome.out;
}

TEST(DdhostCommandLine, OutputThatCannotBeWrittenIsAFailure) {
    // The empty second argument gives the program no input. The third argument turns standard
    // output into a full device for this run.
    const auto full = runDdhost({"describe", "--json"}, "", support::StandardOutput::fullDevice);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "ddhost: cannot write to standard output: No space left on device\n");
    // When standard output is closed, the failure has its own message and does not fall back to a
    // system error text. The status is the same 1 as for a full device.
    const auto closed = runDdhost({"info"}, "", support::StandardOutput::closed);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "ddhost: cannot write to standard output: it is closed\n");
}

}  // namespace
