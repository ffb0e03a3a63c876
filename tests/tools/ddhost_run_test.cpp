// `ddhost run` end to end: the JSON document, the transcript, and the exit
// status and message of bad input and of a run without a device.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/paths.hpp"

namespace {

using json = nlohmann::ordered_json;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs ddhost with the arguments and the standard input given.
Outcome ddhost(const std::string& arguments, const std::string& input = "") {
    const auto dir = ::testing::TempDir();
    const auto inFile = dir + "ddhost_run_in.txt";
    const auto errFile = dir + "ddhost_run_err.txt";
    std::ofstream(inFile) << input;
    const auto command = std::string(support::ddhostPath) + " " + arguments + " <" + inFile + " 2>" + errFile;
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return outcome;
    }
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        outcome.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.err = readFile(errFile);
    return outcome;
}

std::string scriptFile(const std::string& name, const std::string& script) {
    const auto path = ::testing::TempDir() + name;
    std::ofstream(path) << script;
    return path;
}

TEST(DdhostRun, PrintsTheRunAsJson) {
    const auto script = scriptFile("empty_body.json", R"({"values": {"manu_mode": 1}, "dialog": [], "device": []})");
    const auto outcome = ddhost("run send_manu_relay_function --script " + script + " --json");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto result = json::parse(outcome.out);
    EXPECT_EQ(result["format"], 1);
    EXPECT_TRUE(result["calls"].is_array());
    EXPECT_EQ(result["values"], json::object());
    EXPECT_EQ(result["saved"], json::object());
    EXPECT_EQ(result["reports"], json::array());
    EXPECT_EQ(result["aborted"], false);
}

TEST(DdhostRun, PrintsATranscriptWithoutJson) {
    const auto script = scriptFile("transcript.json", R"({})");
    const auto outcome = ddhost("run send_manu_relay_function --script " + script);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.rfind("Calls:\n", 0), 0U) << outcome.out;
    EXPECT_NE(outcome.out.find("Values: none\nSaved: none\nReports: none\nAborted: no\n"), std::string::npos)
        << outcome.out;
}

TEST(DdhostRun, BadInputEndsWithStatusTwoAndNamesTheFault) {
    const auto unused = scriptFile("unused.json", R"({"device": [{"command": 0}]})");
    const auto broken = scriptFile("broken.json", R"({"dialog": [)");
    const struct {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"run no_such_method --script " + unused, "ddhost: unknown method: no_such_method\n"},
        {"run send_manu_relay_function --script " + unused,
         "ddhost: the run left 1 device answer(s) unused, from device[0] (command 0 without transaction) on\n"},
        {"run send_manu_relay_function --script " + ::testing::TempDir() + "missing.json",
         "ddhost: cannot read script file " + ::testing::TempDir() + "missing.json\n"},
        {"run send_manu_relay_function --script " + broken, "ddhost: script file " + broken + " is not valid JSON"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments);
        const auto outcome = ddhost(test.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err.rfind(test.error, 0), 0U) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(DdhostRun, WithoutAScriptTheTerminalAnswersAndNoDeviceIsConnected) {
    const auto outcome = ddhost("run send_manu_relay_function --json", "");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(json::parse(outcome.out)["aborted"], false);
}

}  // namespace
