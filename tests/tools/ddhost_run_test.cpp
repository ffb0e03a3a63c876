// `ddhost run` end to end: the JSON document, the transcript, and the exit
// status and message of bad input and of a run without a device.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::ordered_json;
using support::runDdhost;

// The script gives the host a value before the run and the device one canned answer, to command
// 145 with transaction 393. The expected document fixes every call in order, from MethodContext
// through the six mask and response-code settings to that SendTrans and the closing IsAborted, so
// an added, dropped or reordered builtin call fails here.
TEST(DdhostRun, PrintsTheRunAsJson) {
    const support::ScratchDirectory files;
    const auto script = files.write("protect.json", R"({
        "values": {"manu_alarm_enable_code": 12},
        "device": [{"command": 145, "transaction": 393}]
    })");
    const auto outcome = runDdhost({"run", "meth_protect_device", "--script", script, "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // Both sides go through json::parse, so layout does not matter, only the parsed content.
    // Values and saved stay empty because the method assigns nothing itself; the 12 was set in the
    // host before the run.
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
    const support::ScratchDirectory files;
    // The first entry cancels the code input. The Acknowledge entry answers the message shown
    // after it, and the test checks that it is the call just before the closing IsAborted.
    const auto script = files.write("in_abort.json", R"({"dialog": [
        {"op": "GetLocalVarValue", "abort": true},
        {"op": "Acknowledge"}
    ]})");
    const auto outcome = runDdhost({"run", "meth_access_device", "--in-abort", "--json", "--script", script});
    // An aborted run still exits with status 0: the abort is the run's outcome, reported as
    // aborted true in the document.
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto result = json::parse(outcome.out);
    EXPECT_EQ(result["aborted"], true);
    EXPECT_EQ(result["calls"].back(), json::parse(R"({"op": "IsAborted", "args": []})"));
    EXPECT_EQ(result["calls"][result["calls"].size() - 2]["op"], "Acknowledge");
}

TEST(DdhostRun, PrintsTheOutcomeAndWithTranscriptTheCalls) {
    const support::ScratchDirectory files;
    const auto script = files.write("transcript.json", R"({"values": {"manu_mode": 1}})");
    // Without --transcript only the one outcome line is printed. With it, the calls, the host's
    // values, the saved values, the reports and the abort flag come first, and the same outcome
    // line comes last.
    const auto quiet = runDdhost({"run", "manu_mode_update", "--script", script});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "manu_mode_update: done\n");
    const auto outcome = runDdhost({"run", "manu_mode_update", "--script", script, "--transcript"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // Traced through: manu_mode 1 from the script leads the method to assign 36 to
    // meas_value_units and save it, so 36 shows both under Values and under Saved.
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
              "Aborted: no\n"
              "manu_mode_update: done\n");

    // A cancel the script states is the run's outcome.
    const auto cancelling =
        files.write("cancel.json", R"({"dialog": [{"op": "GetLocalVarValue", "result": 1, "abort": true}]})");
    // The entry returns 1 and cancels, so the method ends cancelled. The exit status is still 0,
    // and the output line names the cancel.
    const auto cancelled = runDdhost({"run", "meth_access_device", "--script", cancelling});
    ASSERT_EQ(cancelled.status, 0) << cancelled.err;
    EXPECT_EQ(cancelled.out, "Write protect code: cancelled\n");
}

TEST(DdhostRun, BadInputEndsWithStatusTwoAndNamesTheFault) {
    const support::ScratchDirectory files;
    // send_manu_relay_function never uses this script's answer for command 0, which gives the
    // second case its error. In the first case the unknown method is reported instead.
    const auto unused = files.write("unused.json", R"({"device": [{"command": 0}]})");
    const auto broken = files.write("broken.json", R"({"dialog": [)");
    const auto missing = (files / "missing.json").string();
    // 5000 opening brackets and then 5000 closing ones make well-formed JSON. The host must still
    // refuse it for nesting past the 100 levels it allows.
    const auto deep =
        files.write("deep.json", R"({"dialog": )" + std::string(5000, '[') + std::string(5000, ']') + "}");
    const auto overflow = files.write("overflow.json", R"({"values": {"manu_mode": 1e400}})");
    // 18446744073709551615 is 2^64 − 1, which fits the parser's unsigned integer. Here it must be
    // refused for manu_mode's range of 0 to 255, and in the next script for command's range of
    // -32768 to 32767.
    const auto tooLarge = files.write("too_large.json", R"({"values": {"manu_mode": 18446744073709551615}})");
    const auto wrapped = files.write("wrapped.json", R"({"device": [{"command": 18446744073709551615}]})");
    // The last three cases give paths that name no readable file: an empty path, a directory, and
    // /dev/zero. /dev/zero never ends, so the 16 MiB size limit must stop it.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"run", "no_such_method", "--script", unused}, "ddhost: unknown method: no_such_method\n"},
        {{"run", "send_manu_relay_function", "--script", unused},
         "ddhost: the run left 1 device answer(s) unused, from device[0] (command 0 without transaction) on\n"},
        {{"run", "send_manu_relay_function", "--script", missing}, "ddhost: cannot read " + missing + ": "},
        {{"run", "send_manu_relay_function", "--script", broken}, "ddhost: " + broken + " is not valid JSON: "},
        {{"run", "send_manu_relay_function", "--script", deep},
         "ddhost: " + deep + " is not valid JSON: arrays and objects nest deeper than 100 levels\n"},
        {{"run", "send_manu_relay_function", "--script", overflow},
         "ddhost: " + overflow + " is not valid JSON: number overflow parsing '1e400'\n"},
        {{"run", "send_manu_relay_function", "--script", tooLarge},
         "ddhost: script values: value of manu_mode must be an integer from 0 to 255, not 18446744073709551615\n"},
        {{"run", "send_manu_relay_function", "--script", wrapped},
         "ddhost: device[0]: \"command\" must be an integer from -32768 to 32767, not 18446744073709551615\n"},
        {{"run", "send_manu_relay_function", "--script", ""},
         "ddhost: cannot read \"\": an empty path names no file\n"},
        {{"run", "send_manu_relay_function", "--script", files.path().string()},
         "ddhost: cannot read " + files.path().string() + ": it is a directory\n"},
        {{"run", "send_manu_relay_function", "--script", "/dev/zero"},
         "ddhost: cannot read /dev/zero: it is larger than 16 MiB, the most a file given to the host may have\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.arguments));
        const auto outcome = runDdhost(test.arguments);
        EXPECT_EQ(outcome.status, 2);
        // rfind at position 0 is a prefix test: standard error must begin with the expected text.
        // The cases that end in a colon and a space therefore accept any reason the system gives
        // after it.
        EXPECT_EQ(outcome.err.rfind(test.error, 0), 0U) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

// Without a script or --device the body's commands go to the built-in simulated transmitter, as for every other
// command that talks to a device, and standard error says so.
TEST(DdhostRun, WithoutAScriptOrADeviceTheBuiltInSimulatorAnswers) {
    // A method that asks nothing says what it did.
    const auto sending = runDdhost({"run", "meth_protect_device"});
    ASSERT_EQ(sending.status, 0) << sending.err;
    // Standard error names the built-in simulator even on success, while standard output keeps
    // only what the method wrote and its outcome.
    EXPECT_EQ(sending.err, "ddhost: the built-in simulated transmitter; --device names a real one\n");
    EXPECT_EQ(sending.out,
              "written to the device: Security locking (manu_alarm_enable_code)\nWrite protect device: done\n");
    const auto transcript = runDdhost({"run", "meth_protect_device", "--transcript"});
    EXPECT_NE(transcript.out.find("  SendTrans(145, 393)\n"), std::string::npos) << transcript.out;
    EXPECT_NE(transcript.out.find("Aborted: no\n"), std::string::npos) << transcript.out;

    // 12 is a wrong code, so the method shows its wrong-code message and waits for an
    // acknowledgement, which q cancels. Typed input is not echoed, so each prompt runs straight
    // into the text after it.
    const auto asking = runDdhost({"run", "meth_access_device"}, "12\nq\n");
    ASSERT_EQ(asking.status, 0) << asking.err;
    EXPECT_EQ(asking.out,
              "Please enter device access code!\nNumber (q: cancel): Wrong access code!\n"
              "[Enter: OK, q: cancel] Write protect code: cancelled\n");
}

}  // namespace
