// `ddhost run --device` end to end: methods against the embedded simulator
// (its configuration kept in a state file) and one served over HART-IP, and
// what is refused before or while the device is opened.
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "access/access_codes.hpp"
#include "sim/hart_ip_server.hpp"
#include "support/ddhost.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::ordered_json;
using support::runDdhost;

// The device as its state file left it.
struct StoredDevice {
    explicit StoredDevice(const std::string& stateFile) : device(host.component, withState(stateFile)) {}
    static sim::Options withState(const std::string& stateFile) {
        sim::Options options;
        options.stateFile = stateFile;
        return options;
    }

    support::LoadedDevice host;
    sim::Transmitter device;
};

constexpr std::uint8_t configurationChanged = 0x40;

// What else the transaction sends, the host reads from the device first.
constexpr auto protectScript = R"({"values": {"manu_alarm_enable_code": 99}})";

TEST(DdhostRunOnDevice, MethodsChangeTheDeviceAndTheChangesStayInItsStateFile) {
    const support::ScratchDirectory files;
    const auto stateFile = (files / "device.json").string();
    const auto device = "sim:" + stateFile;
    const auto protecting = runDdhost({"run", "meth_protect_device", "--device", device, "--script",
                                       files.write("protect.json", protectScript), "--json"});
    ASSERT_EQ(protecting.status, 0) << protecting.err;
    EXPECT_EQ(protecting.err, "");
    const auto run = json::parse(protecting.out);
    EXPECT_EQ(run["calls"][run["calls"].size() - 2], json({{"op", "SendTrans"}, {"args", {145, 393}}}));
    EXPECT_EQ(run["values"], json::object());  // set in the host before the run, not by it
    EXPECT_FALSE(run["aborted"].get<bool>());
    EXPECT_EQ(StoredDevice(stateFile).device.value("manu_alarm_enable_code"), refhost::Variant(std::int32_t{99}));
    ASSERT_NE(StoredDevice(stateFile).device.deviceStatus() & configurationChanged, 0);

    // At the terminal: the host's reset of the configuration-changed flag asks nothing.
    const auto resetting = runDdhost({"run", "__RIR__ResetCCFMethod", "--device", device, "--transcript"});
    ASSERT_EQ(resetting.status, 0) << resetting.err;
    EXPECT_NE(resetting.out.find("  Send(38)\n"), std::string::npos) << resetting.out;
    EXPECT_NE(resetting.out.find("Aborted: no\n"), std::string::npos) << resetting.out;
    EXPECT_EQ(StoredDevice(stateFile).device.deviceStatus() & configurationChanged, 0);

    const auto unlock = core::accessCodes().unlock;
    const auto access =
        files.write("access.json", json{{"dialog", {{{"op", "GetLocalVarValue"}, {"value", unlock}}}}}.dump());
    const auto opening = runDdhost({"run", "meth_access_device", "--device", device, "--script", access});
    ASSERT_EQ(opening.status, 0) << opening.err;
    EXPECT_EQ(opening.out,
              "written to the device: Security locking (manu_alarm_enable_code)\nWrite protect code: done\n");
    EXPECT_EQ(StoredDevice(stateFile).device.value("manu_alarm_enable_code"), refhost::Variant(unlock));
}

// The loop test asks for a current showing the device's loop current: read from the device when the host
// holds none, and after the device refused a current (25 mA), still the device's, not the refused one.
TEST(DdhostRunOnDevice, TheLoopTestPromptShowsTheCurrentTheDeviceReports) {
    const support::ScratchDirectory files;
    const auto device = "sim:" + (files / "device.json").string();
    // Enter at the warning, Other, 25 mA, Enter at the refusal, Other again, then cancel.
    const auto run = runDdhost({"run", "loop_test", "--device", device}, "\n3\n25\n\n3\nq\n\n");
    const std::regex prompt("meas_analog_value is (now ([^\n]*)|not read[^\n]*)");
    std::vector<std::string> shown;
    for (auto match = std::sregex_iterator(run.out.begin(), run.out.end(), prompt); match != std::sregex_iterator();
         ++match) {
        shown.push_back((*match)[1].str());
    }
    ASSERT_EQ(shown.size(), 2U) << run.out;
    EXPECT_NE(run.out.find("response code 3"), std::string::npos) << "25 mA was not refused:\n" << run.out;
    for (const auto& value : shown) {
        // The simulator's loop current before the test fixes it: within the 4 to 20 mA of its range.
        const auto current = value.rfind("now ", 0) == 0 ? std::stod(value.substr(4)) : -1.0;
        EXPECT_GE(current, 3.8) << value;
        EXPECT_LE(current, 20.5) << value;
    }
}

TEST(DdhostRunOnDevice, RunsOverHartIp) {
    support::LoadedDevice host;
    sim::Transmitter device(host.component, {});
    asio::io_context io;
    sim::HartIpServer server(io, device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    const auto port = std::to_string(server.port());
    const support::ScratchDirectory files;
    const auto protect = files.write("protect.json", protectScript);
    const auto wrongCode = files.write("wrong.json", R"({"dialog": [
        {"op": "GetLocalVarValue", "value": 55}, {"op": "Acknowledge"}]})");

    const auto protecting =
        runDdhost({"run", "meth_protect_device", "--device", "hart-ip://127.0.0.1:" + port, "--script", protect});
    EXPECT_EQ(protecting.status, 0) << protecting.err;
    // A wrong code sends nothing: the device stays protected.
    const auto refused =
        runDdhost({"run", "meth_access_device", "--device", "hart-ip+udp://127.0.0.1:" + port, "--script", wrongCode});
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_EQ(refused.out.find("SendTrans"), std::string::npos) << refused.out;

    asio::post(io, [&] { server.stop(); });
    serving.join();
    EXPECT_EQ(device.value("manu_alarm_enable_code"), refhost::Variant(std::int32_t{99}));
}

// Ctrl-C at the prompt that confirms a loop fixed at 4 mA: ddhost runs the loop test's abort method, which takes
// the loop out of the fixed current, and ends with status 130, saying so on standard error.
TEST(DdhostRunOnDevice, CtrlCAtAPromptPutsTheLoopBackAndEndsWithStatus130) {
    support::LoadedDevice host;
    sim::Transmitter device(host.component, {});
    asio::io_context io;
    sim::HartIpServer server(io, device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    // Asked on the server's thread, which is the device's.
    const auto loopFixed = [&] {
        std::promise<bool> fixed;
        asio::post(io, [&] { fixed.set_value((device.deviceStatus() & 0x08) != 0); });
        return fixed.get_future().get();
    };

    support::InteractiveDdhost ddhost(
        {"run", "loop_test", "--device", "hart-ip://127.0.0.1:" + std::to_string(server.port())});
    ASSERT_TRUE(ddhost.started());
    ddhost.type("\n1\n");  // the warning acknowledged, 4 mA chosen
    const bool prompted = ddhost.readUntil("Fld dev output is fixed at 4.0 mA\n[Enter: OK, q: cancel] ");
    const bool fixedAtThePrompt = prompted && loopFixed();
    ddhost.signal(SIGINT);
    // Whether the signal came during the read or just before it, the read ends and finds it.
    ddhost.closeInput();
    const auto outcome = ddhost.wait();
    const bool fixedAfterwards = loopFixed();
    asio::post(io, [&] { server.stop(); });
    serving.join();

    ASSERT_TRUE(prompted) << outcome.out << outcome.err;
    EXPECT_TRUE(fixedAtThePrompt);
    EXPECT_EQ(outcome.status, 130) << outcome.err;
    EXPECT_EQ(outcome.err,
              "ddhost: interrupted\n"
              "ddhost: leave_fixed_current_mode, the abort method of loop_test, ran to its end\n");
    EXPECT_NE(outcome.out.find("Returning fld dev to original output (3 s)\n"), std::string::npos) << outcome.out;
    EXPECT_FALSE(fixedAfterwards);
}

TEST(DdhostRunOnDevice, BadInputIsRefusedWithStatusTwo) {
    const support::ScratchDirectory files;
    const auto withDevice = files.write("device.json", R"({"device": [{"command": 145, "transaction": 393}]})");
    const auto empty = files.write("empty.json", "{}");
    // Nothing listens there: these must be refused before the device is opened.
    const std::string nowhere = "hart-ip://127.0.0.1:1";
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"run", "meth_protect_device", "--device", "sim", "--script", withDevice},
         "ddhost: a script for a run against a device has no \"device\" list: the device answers for itself\n"},
        {{"run", "no_such_method", "--device", nowhere}, "ddhost: unknown method: no_such_method\n"},
        {{"run", "meth_protect_device", "--device", nowhere, "--script", (files / "missing.json").string()},
         "ddhost: cannot read " + (files / "missing.json").string() + ": "},
        {{"run", "meth_protect_device", "--device", "bogus"}, "ddhost: device bogus: not a device"},
        {{"run", "meth_protect_device", "--address", "3", "--script", empty}, "--address requires --device"},
        {{"run", "meth_protect_device", "--retries", "2", "--script", empty}, "--retries requires --device"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.arguments));
        const auto outcome = runDdhost(test.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find(test.error), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(DdhostRunOnDevice, ADeviceThatDoesNotAnswerEndsWithStatusOne) {
    const auto outcome =
        runDdhost({"run", "meth_protect_device", "--device", "sim", "--address", "5", "--retries", "2"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "ddhost: no answer from sim address 5 to command 0 (transaction 0) after 2 tries\n");
    EXPECT_EQ(outcome.out, "");
}

}  // namespace
