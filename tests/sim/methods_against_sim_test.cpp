// The device's methods run against the simulated transmitter through a device
// session over the in-process link, and leave the device in the state the
// methods are for.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <sstream>

#include "access/access_codes.hpp"
#include "console/terminal_dialog.hpp"
#include "device/connected_device.hpp"
#include "device/interruptible_transport.hpp"
#include "refhost/interruption.hpp"
#include "refhost/method_run.hpp"
#include "sim/sim_bench.hpp"
#include "sim/simulator_transport.hpp"
#include "support/interruption.hpp"

namespace {

using refhost::Variant;
using support::SimBench;
using namespace std::chrono_literals;

// A user who enters the codes and picks the choices given, acknowledges
// everything, and whose waiting messages let the device's clock run.
class User final : public refhost::Dialog {
public:
    User(support::ManualClock& time, std::deque<std::int32_t> inputs, std::deque<std::int32_t> choices = {})
        : time_(time), inputs_(std::move(inputs)), choices_(std::move(choices)) {}

    bool acknowledge(const refhost::CallSite&, const std::string& prompt) override {
        prompts.push_back(prompt);
        return true;
    }
    bool delay(const refhost::CallSite&, std::int32_t seconds, const std::string&) override {
        time_.now += std::chrono::seconds(seconds);
        return true;
    }
    bool displayResponseStatus(const refhost::CallSite&, std::int16_t, std::int16_t code) override {
        shownCodes.push_back(code);
        return true;
    }
    std::optional<std::int32_t> selectFromList(const refhost::CallSite&, const std::string&,
                                               const std::vector<std::string>&) override {
        return next(choices_);
    }
    std::optional<LocalInput> getLocalValue(const refhost::CallSite&, const std::string&, std::int32_t) override {
        const auto input = next(inputs_);
        return input ? std::optional<LocalInput>(LocalInput{0, input}) : std::nullopt;
    }
    bool getDeviceValue(const refhost::CallSite&, const std::string&, const std::string&,
                        const StoreValue& store) override {
        const auto input = next(inputs_);
        if (input) {
            store(*input);
        }
        return input.has_value();
    }

    void tell(const std::string& message) override { told.push_back(message); }

    std::vector<std::string> prompts;
    std::vector<std::int16_t> shownCodes;
    std::vector<std::string> told;

private:
    static std::optional<std::int32_t> next(std::deque<std::int32_t>& queue) {
        if (queue.empty()) {
            return std::nullopt;
        }
        const auto value = queue.front();
        queue.pop_front();
        return value;
    }

    support::ManualClock& time_;
    std::deque<std::int32_t> inputs_;
    std::deque<std::int32_t> choices_;
};

// The in-process link to the transmitter, which can be cut: from then on nothing reaches the device.
class CuttableLine final : public devicelink::Transport {
public:
    explicit CuttableLine(sim::Transmitter& device) : device_(device, "sim") {}
    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override {
        if (static_cast<long>(commands.size()) + 1 == failedAt) {
            failedAt = 0;  // once: what follows the failure goes out
            throw std::runtime_error("a fault of the host");
        }
        commands.push_back(request.command);
        if (static_cast<long>(commands.size()) == interruptedAt) {
            refhost::requestStop();  // as a signal during this exchange does
        }
        return cut ? std::nullopt : device_.exchange(request, timeout);
    }
    [[nodiscard]] std::string name() const override { return device_.name(); }

    bool cut = false;
    std::vector<int> commands;  // every request's command, in order
    long interruptedAt = 0;     // the exchange (counted from 1) during which a stop is asked for; 0: none
    long failedAt = 0;          // the exchange that throws instead of going out, once; 0: none

private:
    devicelink::SimulatorTransport device_;
};

struct MethodBench : SimBench {
    MethodBench() : SimBench(frozenOptions()) {}
    static sim::Options frozenOptions() {
        sim::Options options;
        options.frozen = true;
        return options;
    }

    nlohmann::ordered_json run(const std::string& method, User& user) {
        refhost::ConnectedDevice connected(session, [this](const std::string& message) { notices.push_back(message); });
        return refhost::runMethod(host.session, method, user, connected);
    }
    int code(int command, int transaction, const std::map<std::string, Variant>& values = {}) {
        return SimBench::code(command, transaction, values);
    }
    // Whether a configuration write gets through now.
    bool configurationOpen() { return code(145, 262, {{"manu_damping_measure_value", std::int32_t{6}}}) == 0; }

    CuttableLine line{device};
    // The host waits on the simulator's clock: a restart passes while it polls.
    refhost::InterruptibleTransport interruptible{line};
    refhost::DeviceSession session{host.session, interruptible, 0, {}, time.hostClock()};
    std::vector<std::string> notices;  // exchanges that failed beyond the budget
};

std::int32_t unlockCode() { return core::accessCodes().unlock; }
std::int32_t lockCode() { return core::accessCodes().lock; }

TEST(MethodsAgainstSimulator, AccessDeviceOpensAndProtectDeviceCloses) {
    MethodBench bench;
    ASSERT_EQ(bench.code(145, 393, {{"manu_alarm_enable_code", std::int32_t{12}}}), 0);
    ASSERT_FALSE(bench.configurationOpen());

    User wrong(bench.time, {55});
    bench.run("meth_access_device", wrong);
    EXPECT_FALSE(bench.configurationOpen());

    User right(bench.time, {unlockCode()});
    bench.run("meth_access_device", right);
    EXPECT_TRUE(bench.configurationOpen());
    EXPECT_EQ(bench.device.value("manu_alarm_enable_code"), Variant(unlockCode()));

    bench.host.session.setValue("manu_alarm_enable_code", std::int32_t{99});
    User protector(bench.time, {});
    bench.run("meth_protect_device", protector);
    EXPECT_FALSE(bench.configurationOpen());
    EXPECT_EQ(bench.device.value("manu_alarm_enable_code"), Variant(std::int32_t{99}));
}

TEST(MethodsAgainstSimulator, DownloadHooksRefuseALockedDeviceAndPutTheCodeBack) {
    {
        MethodBench bench;
        ASSERT_EQ(bench.code(145, 393, {{"manu_alarm_enable_code", lockCode()}}), 0);
        User user(bench.time, {});
        const auto result = bench.run("__RIR__init_download", user);
        EXPECT_EQ(bench.host.session.variable("__RIR__abort_process").value, Variant(std::int32_t{1}));
        EXPECT_EQ(bench.device.value("manu_alarm_enable_code"), Variant(lockCode()));
    }
    MethodBench bench;
    ASSERT_EQ(bench.code(145, 393, {{"manu_alarm_enable_code", std::int32_t{12}}}), 0);
    bench.host.session.setValue("__RIR__abort_process", std::int32_t{0});
    User user(bench.time, {});
    bench.run("__RIR__init_download", user);
    EXPECT_EQ(bench.host.session.variable("__RIR__abort_process").value, Variant(std::int32_t{0}));
    bench.run("__RIR__pre_download", user);
    EXPECT_TRUE(bench.configurationOpen());  // opened for the download
    bench.run("__RIR__post_download", user);
    EXPECT_EQ(bench.device.value("manu_alarm_enable_code"), Variant(std::int32_t{12}));
    EXPECT_FALSE(bench.configurationOpen());
}

TEST(MethodsAgainstSimulator, OperatingModeChangeWaitsForTheDeviceThenAsksForTheCode) {
    MethodBench bench;
    bench.host.session.setValue("manu_mode", std::int32_t{1});
    User user(bench.time, {unlockCode()});
    const auto result = bench.run("meth_manu_mode_ORP_mV", user);
    EXPECT_EQ(bench.device.value("manu_mode"), Variant(std::int32_t{1}));
    EXPECT_EQ(bench.device.value("meas_value_units"), Variant(std::int32_t{36}));
    // The device restarted closed; the abort method's code opened it again.
    EXPECT_TRUE(bench.configurationOpen());
    EXPECT_TRUE(result["aborted"].get<bool>());
}

TEST(MethodsAgainstSimulator, ResetsRestoreDefaultsAndReopenTheDevice) {
    MethodBench bench;
    ASSERT_EQ(bench.code(145, 521, {{"manu_pv_offset", 1.0F}}), 0);
    ASSERT_EQ(bench.code(145, 262, {{"manu_damping_measure_value", std::int32_t{30}}}), 0);
    bench.host.session.setValue("manu_reset_device", std::int32_t{1});
    User user(bench.time, {unlockCode()});
    bench.run("meth_sensor_reset", user);
    EXPECT_EQ(bench.device.value("manu_pv_offset"), Variant(0.0F));
    EXPECT_EQ(bench.device.value("manu_damping_measure_value"), Variant(std::int32_t{30}));
    EXPECT_EQ(bench.device.value("manu_alarm_enable_code"), Variant(unlockCode()));

    ASSERT_EQ(bench.code(145, 258, {{"manu_mode", std::int32_t{1}}}), 0);
    bench.time.now += 1h;
    ASSERT_EQ(bench.code(145, 393, {{"manu_alarm_enable_code", unlockCode()}}), 0);
    bench.host.session.setValue("manu_reset_device", std::int32_t{2});
    User general(bench.time, {unlockCode()});
    bench.run("meth_general_reset", general);
    EXPECT_EQ(bench.device.value("manu_damping_measure_value"), Variant(std::int32_t{5}));
    EXPECT_EQ(bench.device.value("manu_mode"), Variant(std::int32_t{0}));
    EXPECT_TRUE(bench.configurationOpen());

    ASSERT_EQ(bench.code(38, 0), 0);
    ASSERT_TRUE(bench.configurationOpen());
    EXPECT_NE(bench.request(0, 0)->deviceStatus & 0x40, 0);
    User quiet(bench.time, {});
    bench.run("__RIR__ResetCCFMethod", quiet);
    EXPECT_EQ(bench.request(0, 0)->deviceStatus & 0x40, 0);

    bench.run("master_reset_method", quiet);
    EXPECT_EQ(bench.code(0, 0), -1);  // restarting
    bench.time.now += 1h;
    EXPECT_NE(bench.request(0, 0)->deviceStatus & 0x20, 0);
}

TEST(MethodsAgainstSimulator, LoopTestFixesTheCurrentAndLeavesItFixedNoLonger) {
    MethodBench bench;
    // 4 mA, then Other with 25 mA (refused as too high, shown, the test goes on), then End.
    User user(bench.time, {25}, {0, 2, 3});
    const auto result = bench.run("loop_test", user);
    EXPECT_EQ(user.shownCodes, std::vector<std::int16_t>{3});
    EXPECT_TRUE(result["aborted"].get<bool>());
    const auto reply = bench.request(0, 0);
    EXPECT_EQ(reply->deviceStatus & 0x08, 0);  // left the fixed current mode
    bool confirmed = false;
    for (const auto& prompt : user.prompts) {
        confirmed = confirmed || prompt == "Fld dev output is fixed at 4.0 mA";
    }
    EXPECT_TRUE(confirmed) << testing::PrintToString(user.prompts);
}

TEST(MethodsAgainstSimulator, LoopTestLeavesTheCurrentFixedWhileItRuns) {
    MethodBench bench;
    // 20 mA, then the user cancels the next choice: the abort method ends the fixed current.
    User user(bench.time, {}, {1});
    bench.run("loop_test", user);
    EXPECT_EQ(bench.request(0, 0)->deviceStatus & 0x08, 0);
    // The reply to leaving the fixed current carries the measured current again.
    EXPECT_EQ(bench.host.session.variable("meas_analog_value").value, Variant(12.0F));
}

constexpr std::uint8_t currentFixed = 0x08;

// The loop test with 4 mA, 20 mA and End, stopped at each of its exchanges in turn by an interruption (a stop asked
// for during the exchange, as a signal does) or by a failure of the host's own that is no device error: the loop
// ends out of the fixed current mode, the abort method the body had registered by then is what runs after the
// stop, and the failure goes on with a note of what that abort method did.
TEST(MethodsAgainstSimulator, LoopTestStoppedAtAnyExchangeLeavesTheLoopAsItWas) {
    const support::StopRequestCleared cleared;
    long exchanges = 0;
    long fixing = 0;  // the exchange that fixes the current at 4 mA
    {
        MethodBench bench;
        User user(bench.time, {}, {0, 1, 3});
        bench.run("loop_test", user);
        exchanges = static_cast<long>(bench.line.commands.size());
        fixing =
            std::find(bench.line.commands.begin(), bench.line.commands.end(), 40) - bench.line.commands.begin() + 1;
    }
    ASSERT_LT(fixing, exchanges);
    for (const bool interrupt : {true, false}) {
        for (long at = 1; at <= exchanges; ++at) {
            if (interrupt && at == exchanges) {
                continue;  // a stop during the last exchange finds nothing left to stop
            }
            refhost::clearStopRequest();
            const auto where = std::string(interrupt ? "interrupted during" : "failed at") + " exchange " +
                               std::to_string(at) + " of " + std::to_string(exchanges);
            MethodBench bench;
            (interrupt ? bench.line.interruptedAt : bench.line.failedAt) = at;
            User user(bench.time, {}, {0, 1, 3});
            const bool fixed = interrupt ? at >= fixing : at > fixing;  // the 4 mA reached the device before the stop
            const auto note = std::string(fixed ? "leave_fixed_current_mode" : "return_to_normal") +
                              ", the abort method of loop_test, ran to its end";
            const auto sentBefore = interrupt ? at : at - 1;
            const bool began = interrupt || at > 1;  // a failure to identify the device starts no run
            try {
                bench.run("loop_test", user);
                ADD_FAILURE() << where << ": the run went on";
            } catch (const refhost::Interrupted& interruption) {
                EXPECT_TRUE(interrupt) << where;
                EXPECT_EQ(interruption.notes(), std::vector<std::string>{note}) << where;
            } catch (const std::runtime_error& error) {
                EXPECT_FALSE(interrupt) << where;
                EXPECT_STREQ(error.what(), "a fault of the host") << where;
                EXPECT_EQ(user.told.empty() ? std::string() : user.told.back(), began ? note : std::string())
                    << where << ": " << testing::PrintToString(user.told);
            }
            // After the stop, only the abort method's exchanges: leaving the fixed current, or none.
            const std::vector<int> afterStop(bench.line.commands.begin() + sentBefore, bench.line.commands.end());
            EXPECT_EQ(afterStop, fixed ? std::vector<int>{40} : std::vector<int>{}) << where;
            EXPECT_EQ(bench.request(0, 0)->deviceStatus & currentFixed, 0) << where;
        }
    }
}

// Ctrl-C at the prompt that confirms the fixed 4 mA: the abort method puts the loop back, showing its messages
// without waiting for an answer, and the run ends as interrupted.
TEST(MethodsAgainstSimulator, LoopTestInterruptedAtAPromptLeavesTheFixedCurrent) {
    const support::StopRequestCleared cleared;
    MethodBench bench;
    support::InterruptedInput typed("\n1\n");  // acknowledge the warning, choose 4 mA
    std::istream in(&typed);
    std::ostringstream out;
    refhost::TerminalDialog dialog(bench.host.session, in, out,
                                   [&bench](std::int32_t seconds) { bench.time.now += std::chrono::seconds(seconds); });
    refhost::ConnectedDevice connected(bench.session, [](const std::string&) {});
    try {
        refhost::runMethod(bench.host.session, "loop_test", dialog, connected);
        ADD_FAILURE() << "the run went on: " << out.str();
    } catch (const refhost::Interrupted& interruption) {
        EXPECT_EQ(interruption.notes(),
                  std::vector<std::string>{"leave_fixed_current_mode, the abort method of loop_test, ran to its end"});
    }
    const auto shown = out.str();
    const auto confirmed = shown.find("Fld dev output is fixed at 4.0 mA\n[Enter: OK, q: cancel] ");
    ASSERT_NE(confirmed, std::string::npos) << shown;
    EXPECT_NE(shown.find("Returning fld dev to original output (3 s)\n", confirmed), std::string::npos) << shown;
    EXPECT_NE(shown.find("NOTE-Loop may be returned to automatic control\n", confirmed), std::string::npos) << shown;
    EXPECT_EQ(std::count(bench.line.commands.begin(), bench.line.commands.end(), 40), 2);
    EXPECT_EQ(bench.request(0, 0)->deviceStatus & currentFixed, 0);
}

// The line goes dead after the device was found: each exchange is no answer
// to the body after the session's tries, a notice names the device, the
// command and the reason, and the method's own masks decide: the master reset
// aborts and the device is not reset.
TEST(MethodsAgainstSimulator, ADeviceThatStopsAnsweringIsNoAnswerToTheBody) {
    MethodBench bench;
    bench.session.connect();
    bench.line.cut = true;
    User user(bench.time, {});
    const auto result = bench.run("master_reset_method", user);
    EXPECT_TRUE(result["aborted"].get<bool>());
    EXPECT_EQ(bench.notices, std::vector<std::string>{"no answer from sim address 0 to command 42 (transaction 0) "
                                                      "after 3 tries"});
    bench.line.cut = false;
    EXPECT_EQ(bench.code(0, 0), 0);  // it never restarted
}

TEST(MethodsAgainstSimulator, ADeviceThatNeverAnsweredStartsNoRun) {
    MethodBench bench;
    bench.line.cut = true;
    User user(bench.time, {});
    try {
        bench.run("meth_protect_device", user);
        ADD_FAILURE() << "a run started without a device";
    } catch (const refhost::NoAnswer& error) {
        EXPECT_STREQ(error.what(), "no answer from sim address 0 to command 0 (transaction 0) after 3 tries");
    }
    EXPECT_TRUE(user.prompts.empty());
}

}  // namespace
