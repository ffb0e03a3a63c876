// `ddhost run` end to end: the JSON document, the transcript, and the exit
// status and message of bad input and of a run without a device.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // Per process, so that tests running side by side keep their own files.
    const auto stem = ::testing::TempDir() + "ddhost_run_" + std::to_string(getpid());
    const auto inFile = stem + "_in.txt";
    const auto errFile = stem + "_err.txt";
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
    const auto script = scriptFile("protect.json", R"({
        "values": {"manu_alarm_enable_code": 12},
        "device": [{"command": 145, "transaction": 393}]
    })");
    const auto outcome = ddhost("run meth_protect_device --script " + script + " --json");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(json::parse(outcome.out), json::parse(R"({
        "format": 1,
        "calls": [
            {"op": "MethodContext", "args": ["meth_protect_device"]},
            {"op": "SetAllResponseCodes", "args": [0]},
            {"op": "SetDeviceStatusMask", "args": [255, 0]},
            {"op": "SetCommStatusMask", "args": [127, 0]},
            {"op": "SetXmtrCommStatusMask", "args": [127, 0]},
            {"op": "SetXmtrDeviceStatusMask", "args": [255, 0]},
            {"op": "SetXmtrAllResponseCodes", "args": [0]},
            {"op": "SendTrans", "args": [145, 393]},
            {"op": "IsAborted", "args": []}
        ],
        "values": {},
        "saved": {},
        "reports": [],
        "aborted": false
    })"));
}

TEST(DdhostRun, InAbortRunsTheBodyAsAnAbortMethod) {
    // Cancelling the access-code input aborts the run; as an abort method the body still shows the wrong-code message.
    const auto script = scriptFile("in_abort.json", R"({"dialog": [
        {"op": "GetLocalVarValue", "abort": true},
        {"op": "Acknowledge"}
    ]})");
    const auto outcome = ddhost("run meth_access_device --in-abort --json --script " + script);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto result = json::parse(outcome.out);
    EXPECT_EQ(result["aborted"], true);
    EXPECT_EQ(result["calls"].back(), json::parse(R"({"op": "IsAborted", "args": []})"));
    EXPECT_EQ(result["calls"][result["calls"].size() - 2]["op"], "Acknowledge");
}

TEST(DdhostRun, PrintsATranscriptWithoutJson) {
    const auto script = scriptFile("transcript.json", R"({"values": {"manu_mode": 1}})");
    const auto outcome = ddhost("run manu_mode_update --script " + script);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "Calls:\n"
              "  MethodContext(\"manu_mode_update\")\n"
              "  IVarValue(\"manu_mode\")\n"
              "  IAssign(\"meas_value_units\", 36)\n"
              "  SaveValues()\n"
              "Values:\n"
              "  meas_value_units = 36\n"
              "Saved:\n"
              "  meas_value_units = 36\n"
              "Reports: none\n"
              "Aborted: no\n");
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
    const auto sending = ddhost("run meth_protect_device");
    EXPECT_EQ(sending.status, 1);
    EXPECT_EQ(sending.err, "ddhost: no device is connected: SendTrans(145, 393) cannot be sent\n");

    const auto asking = ddhost("run meth_access_device", "12\nq\n");
    ASSERT_EQ(asking.status, 0) << asking.err;
    EXPECT_EQ(asking.out.rfind("Please enter device access code!\nNumber (q: cancel): Wrong access code!\n"
                               "[Enter: OK, q: cancel] Calls:\n",
                               0),
              0U)
        << asking.out;
    EXPECT_NE(asking.out.find("Aborted: yes\n"), std::string::npos) << asking.out;
}

}  // namespace
