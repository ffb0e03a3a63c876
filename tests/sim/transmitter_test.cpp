/*
 * Tests the simulated transmitter through SimBench, where each request's data is encoded by the
 * host codec from values the host session holds and the reply is decoded, and sometimes stored
 * back into the session with storeReply. Most tests use a frozen bench. Time moves only when a
 * test sets bench.time.now, which is how restarts, resets and the measurement curve are reached.
 * Each case builds a fresh bench, so values, status bits and locks never carry over between cases
 * except through a state file. State-file tests read the file back byte for byte to prove that
 * refused writes, failed saves and damaged input leave it untouched.
 */
#include "sim/transmitter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "access/access_codes.hpp"
#include "refhost/bad_input.hpp"
#include "sim/sim_bench.hpp"
#include "support/scratch.hpp"

namespace {

using refhost::Variant;
using support::SimBench;
using namespace std::chrono_literals;

// Single-bit masks for reply->deviceStatus; each test ANDs one in and compares with zero.
constexpr std::uint8_t configurationChanged = 0x40;
constexpr std::uint8_t coldStart = 0x20;
constexpr std::uint8_t currentFixed = 0x08;
constexpr std::uint8_t currentSaturated = 0x04;

// The codes come from core::accessCodes() rather than literals, so these tests follow whatever
// that table holds; WritesAreCheckedAsTheDeviceWould uses 12 as a code that closes the
// configuration without locking it.
std::int32_t unlockCode() { return core::accessCodes().unlock; }
std::int32_t lockCode() { return core::accessCodes().lock; }

// Builds the options with frozen set and everything else default, for tests that compare stored
// values and do not depend on the measurement moving.
sim::Options frozen() {
    sim::Options options;
    options.frozen = true;
    return options;
}

// The first exchange after start reports the cold start; tests look at what follows.
void pastColdStart(SimBench& bench) { ASSERT_EQ(bench.code(0, 0), 0); }

// Each universal read must answer with code 0 and exactly the layout the description gives. The
// layout's size counts the status bytes that reply->data leaves out, which is why hart::statusSize
// is added before comparing.
TEST(SimulatedTransmitter, AnswersEveryUniversalReadWithItsWholeLayout) {
    SimBench bench(frozen());
    for (const int command : {0, 1, 2, 3, 12, 13, 14, 15, 16, 48}) {
        const auto& transaction = bench.codec.transaction(command, 0);
        const auto reply = bench.request(command, 0);
        ASSERT_TRUE(reply) << "command " << command;
        EXPECT_EQ(reply->responseCode, 0) << "command " << command;
        EXPECT_EQ(reply->data.size() + hart::statusSize, transaction.reply.size) << "command " << command;
        // storeReply must not throw, so the bytes parse under the layout; the checks below then
        // read the decoded values back from the host session.
        EXPECT_NO_THROW(bench.codec.storeReply(transaction, reply->responseCode, reply->deviceStatus, reply->data));
    }
    EXPECT_EQ(bench.host.session.variable("tag").value, Variant("PH-SIM"));
    EXPECT_EQ(bench.host.session.variable("device_id").value, Variant(std::int32_t{0x0A13EC}));
    EXPECT_EQ(bench.host.session.variable("manu_meas_value_main").value, Variant(7.0F));
    EXPECT_EQ(bench.host.session.variable("meas_value_units").value, Variant(std::int32_t{59}));
}

// Walks all 256 command numbers and every transaction the codec knows for each. Reply fields from
// statusSize on are the data fields; constants carry no variable, and the two names tested below
// are exempt.
TEST(SimulatedTransmitter, EveryVariableACommandCarriesHasAValue) {
    SimBench bench;
    for (int command = 0; command <= 255; ++command) {
        for (const int number : bench.codec.transactionNumbers(command)) {
            const auto& transaction = bench.codec.transaction(command, number);
            for (std::size_t i = hart::statusSize; i < transaction.reply.fields.size(); ++i) {
                const auto& field = transaction.reply.fields[i];
                if (!field.isConstant && field.variable != "manu_mode_cached" &&
                    field.variable != "manu_alarm_enable_code_for_check") {
                    EXPECT_FALSE(bench.device.value(field.variable).isEmpty()) << field.variable;
                }
            }
        }
    }
}

// Options override the identity where given; everything not given comes from the description.
TEST(SimulatedTransmitter, IdentityIsTheDescriptionsAndTheStartOptions) {
    sim::Options options;
    options.identity.deviceId = 0x123456;
    options.identity.pollingAddress = 3;
    options.identity.tag = "TANK 7";
    SimBench bench(options);
    EXPECT_EQ(bench.device.address().deviceId, 0x123456U);
    // deviceType and manufacturerId are not set in the options, so 77 and 42 come from the
    // description.
    EXPECT_EQ(bench.device.address().deviceType, 77);
    EXPECT_EQ(bench.device.address().manufacturerId, 42);

    // Command 0 in a short frame: only at our polling address.
    hart::Frame poll;
    // A short-form poll is answered at polling address 3 and not at 0, and a short frame carrying
    // command 1 gets no reply at all.
    poll.address = hart::Address::shortForm(3);
    const auto reply = bench.send(poll);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->responseCode, 0);
    poll.address = hart::Address::shortForm(0);
    EXPECT_FALSE(bench.send(poll));
    poll.address = hart::Address::shortForm(3);
    poll.command = 1;  // short frames find a device, nothing more
    EXPECT_FALSE(bench.send(poll));

    // Command 11 at the broadcast address, answered only for our tag.
    auto byTag = bench.codec.requestFrame(bench.codec.transaction(11, 0), hart::Address::broadcast());
    bench.host.session.setValue("tag", "TANK 7");
    byTag.data = bench.codec.encodeRequest(bench.codec.transaction(11, 0));
    EXPECT_TRUE(bench.send(byTag));
    bench.host.session.setValue("tag", "TANK 8");
    byTag.data = bench.codec.encodeRequest(bench.codec.transaction(11, 0));
    EXPECT_FALSE(bench.send(byTag));

    // Another device's long address is not ours.
    auto other = bench.codec.requestFrame(bench.codec.transaction(1, 0), bench.device.address());
    // Flipping the lowest bit of the device id gives a long address that differs from the device's
    // in that one bit, and the device must stay silent.
    other.address.deviceId ^= 1;
    EXPECT_FALSE(bench.send(other));
}

// Commands 144/145 carry only the index: the device picks the row whose variable is valid under its values.
TEST(SimulatedTransmitter, IndexResolvesToTheValidRow) {
    // In each case, the 145 writes set up the selections, then a 144 read carrying only the index
    // must come back in the layout of transaction `expected`.
    struct Case {
        std::vector<std::pair<int, Variant>> writes;  // 145 transactions written first, in order
        int index;
        int expected;  // the transaction whose variable the reply carries
    };
    // Index 35 resolves to 1059, 1315 or 1571 depending on the output type written first, and
    // index 64 to a different row for each relay function and relay selection.
    const std::vector<Case> cases{
        {{{290, std::int32_t{0}}}, 35, 1059},  // linear output: current range
        {{{290, std::int32_t{1}}}, 35, 1315},  // simulation: simulated current
        {{{402, std::int32_t{1}}, {288, std::int32_t{0}}, {290, std::int32_t{2}}}, 35, 1571},  // table: its option
        {{{305, std::int32_t{1}}}, 64, 576},                           // limit contact on the PV
        {{{305, std::int32_t{2}}}, 64, 1856},                          // limit contact on temperature
        {{{305, std::int32_t{3}}}, 64, 832},                           // PID
        {{{305, std::int32_t{4}}}, 64, 2368},                          // timer
        {{{402, std::int32_t{1}}, {305, std::int32_t{5}}}, 64, 4416},  // relay 1, neutralisation
        {{{403, std::int32_t{1}}, {304, std::int32_t{2}}, {305, std::int32_t{5}}}, 64, 4160},  // relay 3, cleaning
        {{}, 2, 258},    // the operating mode, one parameter for 258 and 264
        {{}, 137, 393},  // the access code, one parameter for 393 and 394
    };
    // A fresh frozen bench per case keeps one case's writes out of the next.
    for (const auto& c : cases) {
        SimBench bench(frozen());
        for (const auto& [transaction, value] : c.writes) {
            const auto& written = bench.codec.transaction(145, transaction);
            // Each write puts its value into the variable of the request's last field, which is
            // what 145 sends after the index.
            ASSERT_EQ(bench.code(145, transaction, {{written.request.fields.back().variable, value}}), 0)
                << "write " << transaction;
        }
        const auto& expected = bench.codec.transaction(144, c.expected);
        hart::Frame read = bench.codec.requestFrame(expected, bench.device.address());
        // The request built for the expected transaction must carry only the index byte, proving
        // the device has nothing but the index to choose by.
        ASSERT_EQ(read.data, hart::Bytes{static_cast<std::uint8_t>(c.index)});
        const auto reply = bench.send(read);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->responseCode, 0) << "index " << c.index;
        ASSERT_EQ(reply->data.size() + hart::statusSize, expected.reply.size) << "index " << c.index;
        bench.codec.storeReply(expected, reply->responseCode, reply->deviceStatus, reply->data);
        const auto& variable = expected.reply.fields.back().variable;
        // 264 shares one parameter with 258, so the host's variable for 264 is compared with the
        // device's value under 258's variable; every other transaction is its own canonical one.
        const auto& canonical = bench.codec.transaction(144, c.expected == 264 ? 258 : c.expected);
        EXPECT_EQ(bench.host.session.variable(variable).value,
                  bench.device.value(canonical.reply.fields.back().variable))
            << "index " << c.index << " expected transaction " << c.expected;
    }
}

// Code 2 for index 200, which names no row, code 5 for an empty read or a write one byte short,
// and code 64 with no data for command 200, which the device does not know.
TEST(SimulatedTransmitter, UnknownIndexAndShortRequestsAreRefused) {
    SimBench bench(frozen());
    hart::Frame read = bench.codec.requestFrame(bench.codec.transaction(144, 257), bench.device.address());
    read.data = {200};
    EXPECT_EQ(bench.send(read)->responseCode, 2);
    read.data = {};
    EXPECT_EQ(bench.send(read)->responseCode, 5);
    hart::Frame write = bench.codec.requestFrame(bench.codec.transaction(145, 262), bench.device.address());
    // Dropping the last byte makes the 145 request one byte shorter than its layout.
    write.data.pop_back();
    EXPECT_EQ(bench.send(write)->responseCode, 5);
    hart::Frame unknown = read;
    unknown.command = 200;
    const auto reply = bench.send(unknown);
    EXPECT_EQ(reply->responseCode, 64);
    EXPECT_TRUE(reply->data.empty());
}

// Writes under each state of the access code: response code, and whether the value was stored.
TEST(SimulatedTransmitter, WritesAreCheckedAsTheDeviceWould) {
    // open writes straight after start; closed first writes code 12 through 393; locked first
    // writes lockCode().
    enum class Access { open, closed, locked };
    struct Case {
        Access access;
        int command;
        int transaction;
        std::string variable;
        Variant value;
        int code;
    };
    // Code 16 appears both for the read-only variable and for writes under a closed configuration;
    // code 7 for every write under the lock, the unlock code included; under closed, the unlock
    // code is taken through 393 or 394.
    const std::vector<Case> cases{
        {Access::open, 145, 262, "manu_damping_measure_value", std::int32_t{10}, 0},
        {Access::open, 145, 262, "manu_damping_measure_value", std::int32_t{61}, 3},
        {Access::open, 145, 262, "manu_damping_measure_value", std::int32_t{0}, 4},
        {Access::open, 145, 258, "manu_mode", std::int32_t{7}, 2},
        {Access::open, 145, 521, "manu_pv_offset", 1.5F, 0},
        {Access::open, 145, 521, "manu_pv_offset", 2.5F, 3},
        {Access::open, 145, 384, "phys_actual_error_code", std::int32_t{9}, 16},  // read only
        {Access::open, 6, 0, "polling_address", std::int32_t{5}, 0},
        {Access::open, 6, 0, "polling_address", std::int32_t{16}, 2},  // no code 3 in command 6's list
        {Access::open, 59, 0, "response_preambles", std::int32_t{8}, 0},
        {Access::open, 59, 0, "response_preambles", std::int32_t{2}, 4},
        {Access::open, 108, 0, "burst_command_number", std::int32_t{1}, 0},
        {Access::open, 108, 0, "burst_command_number", std::int32_t{9}, 2},
        {Access::open, 109, 0, "burst_mode_select", std::int32_t{0}, 0},
        {Access::open, 17, 0, "message", "CALIBRATED TODAY", 0},
        {Access::closed, 145, 262, "manu_damping_measure_value", std::int32_t{10}, 16},
        {Access::closed, 17, 0, "message", "CALIBRATED TODAY", 16},
        {Access::closed, 145, 393, "manu_alarm_enable_code", unlockCode(), 0},
        {Access::closed, 145, 394, "manu_alarm_enable_code_for_check", unlockCode(), 0},
        {Access::locked, 145, 262, "manu_damping_measure_value", std::int32_t{10}, 7},
        {Access::locked, 145, 393, "manu_alarm_enable_code", unlockCode(), 7},
        {Access::locked, 6, 0, "polling_address", std::int32_t{5}, 7},
    };
    // Each case gets a fresh bench, so the access state comes only from the write at the top of
    // the loop.
    for (const auto& c : cases) {
        SimBench bench(frozen());
        const auto where = std::to_string(c.command) + "/" + std::to_string(c.transaction) + " " + c.variable;
        if (c.access != Access::open) {
            // Closing uses 12; locking uses lockCode(); either is written through transaction 393.
            const auto code = c.access == Access::locked ? lockCode() : std::int32_t{12};
            ASSERT_EQ(bench.code(145, 393, {{"manu_alarm_enable_code", code}}), 0);
        }
        // Command 38 clears the configuration-changed bit that the access write set, so the bit
        // checked below reflects only the write under test.
        ASSERT_EQ(bench.code(38, 0), 0);
        // Snapshot taken before the request, since a refused write must leave exactly this value.
        const auto before = bench.device.value(c.variable);
        const auto reply = bench.request(c.command, c.transaction, {{c.variable, c.value}});
        ASSERT_TRUE(reply) << where;
        EXPECT_EQ(reply->responseCode, c.code) << where;
        const bool stored = c.code == 0;
        // A write through 394 lands in 393's variable, so the stored value is looked up under that
        // name.
        const std::string canonical =
            c.variable == "manu_alarm_enable_code_for_check" ? "manu_alarm_enable_code" : c.variable;
        EXPECT_EQ(bench.device.value(canonical), stored ? c.value : before) << where;
        // The configuration-changed bit is set exactly when the value was stored, so a refused
        // write leaves it clear after the earlier command 38.
        EXPECT_EQ((reply->deviceStatus & configurationChanged) != 0, stored) << where;
        if (stored) {
            // A write's reply repeats its request.
            EXPECT_EQ(reply->data, bench.codec.encodeRequest(bench.codec.transaction(c.command, c.transaction)))
                << where;
        }
    }
}

// The bit survives two reads of command 1 and is cleared only by 38; a write refused with code 3
// (99 is out of range) does not set it again.
TEST(SimulatedTransmitter, ConfigurationChangedStaysUntilCommand38) {
    SimBench bench(frozen());
    pastColdStart(bench);
    EXPECT_EQ(bench.code(145, 262, {{"manu_damping_measure_value", std::int32_t{9}}}), 0);
    EXPECT_NE(bench.request(1, 0)->deviceStatus & configurationChanged, 0);
    EXPECT_NE(bench.request(1, 0)->deviceStatus & configurationChanged, 0);
    EXPECT_EQ(bench.code(38, 0), 0);
    EXPECT_EQ(bench.request(1, 0)->deviceStatus & configurationChanged, 0);
    EXPECT_EQ(bench.code(145, 262, {{"manu_damping_measure_value", std::int32_t{99}}}), 3);
    EXPECT_EQ(bench.request(1, 0)->deviceStatus & configurationChanged, 0);
}

// Relay selection 1 gets function 3 and a Kp of 4.5; after selecting 3, the function reads back as
// its default 1, and returning to 1 brings both stored values back.
TEST(SimulatedTransmitter, SelectionsKeepTheirOwnParameters) {
    SimBench bench(frozen());
    const auto function = [&] { return bench.device.value("manu_relay_function"); };
    ASSERT_EQ(bench.code(145, 304, {{"manu_relay_select_relay", std::int32_t{1}}}), 0);
    ASSERT_EQ(bench.code(145, 305, {{"manu_relay_function", std::int32_t{3}}}), 0);
    ASSERT_EQ(bench.code(145, 2113, {{"manu_relay_PID_Kp", 4.5F}}), 0);
    ASSERT_EQ(bench.code(145, 304, {{"manu_relay_select_relay", std::int32_t{3}}}), 0);
    EXPECT_EQ(function(), Variant(std::int32_t{1}));  // relay 4 starts from the defaults
    ASSERT_EQ(bench.code(145, 304, {{"manu_relay_select_relay", std::int32_t{1}}}), 0);
    EXPECT_EQ(function(), Variant(std::int32_t{3}));
    EXPECT_EQ(bench.device.value("manu_relay_PID_Kp"), Variant(4.5F));

    // The output type written under the default output selection is kept with that output: output
    // 1 shows 0, and output 0 shows the 1 written before.
    ASSERT_EQ(bench.code(145, 290, {{"manu_output_select_type", std::int32_t{1}}}), 0);
    ASSERT_EQ(bench.code(145, 288, {{"manu_output_select_output", std::int32_t{1}}}), 0);
    EXPECT_EQ(bench.device.value("manu_output_select_type"), Variant(std::int32_t{0}));
    ASSERT_EQ(bench.code(145, 288, {{"manu_output_select_output", std::int32_t{0}}}), 0);
    EXPECT_EQ(bench.device.value("manu_output_select_type"), Variant(std::int32_t{1}));
}

// Not frozen, so the measurement follows the clock. At 150 s the pH is 8.5, and in the default
// range 0 to 14 the loop current is 4 + 16 * 8.5 / 14, about 13.71 mA.
TEST(SimulatedTransmitter, MeasurementFollowsTheCurveAndTheRange) {
    SimBench bench;
    bench.time.now = 150s;  // a quarter of the pH period: the top of the curve
    auto reply = bench.request(3, 0);
    ASSERT_TRUE(reply);
    bench.codec.storeReply(bench.codec.transaction(3, 0), reply->responseCode, reply->deviceStatus, reply->data);
    const auto pv = *bench.host.session.variable("manu_meas_value_main").value.number();
    EXPECT_NEAR(pv, 8.5, 1e-4);
    EXPECT_NEAR(*bench.host.session.variable("meas_analog_value").value.number(), 4.0 + 16.0 * 8.5 / 14.0, 1e-4);

    // A range the value lies above saturates the loop current.
    ASSERT_EQ(bench.code(35, 0, {{"meas_upper_range_value", 6.0F}, {"meas_lower_range_value", 2.0F}}), 0);
    reply = bench.request(2, 0);
    bench.codec.storeReply(bench.codec.transaction(2, 0), reply->responseCode, reply->deviceStatus, reply->data);
    EXPECT_NE(reply->deviceStatus & currentSaturated, 0);
    EXPECT_NEAR(*bench.host.session.variable("meas_analog_value").value.number(), 20.5, 1e-4);
    EXPECT_NEAR(*bench.host.session.variable("meas_percent_range").value.number(), (8.5 - 2.0) / 4.0 * 100.0, 1e-3);

    // The redox mode measures millivolts.
    ASSERT_EQ(bench.code(145, 258, {{"manu_mode", std::int32_t{1}}}), 0);
    bench.time.now += 1h;
    EXPECT_EQ(bench.device.value("meas_value_units"), Variant(std::int32_t{36}));
}

// 12 mA fixes the current with code 0; 25 and 1 are refused with codes 3 and 4 but the current
// stays fixed at the earlier 12; 0 leaves fixed mode and clears the bit.
TEST(SimulatedTransmitter, FixedCurrentHasItsBitAndItsLimits) {
    SimBench bench(frozen());
    pastColdStart(bench);
    struct Case {
        float current;
        int code;
        bool fixed;
    };
    for (const auto& c : std::vector<Case>{{12.0F, 0, true}, {25.0F, 3, true}, {1.0F, 4, true}, {0.0F, 0, false}}) {
        const auto reply = bench.request(40, 0, {{"meas_analog_value", c.current}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->responseCode, c.code) << c.current;
        EXPECT_EQ((reply->deviceStatus & currentFixed) != 0, c.fixed) << c.current;
        if (c.fixed) {
            EXPECT_EQ(bench.device.value("meas_analog_value"), Variant(12.0F));
        }
    }
    // Back on the frozen PV of 7 in the range 0 to 14, the current is 4 + 16 * 7 / 14 = 12 mA.
    EXPECT_EQ(bench.device.value("meas_analog_value"), Variant(4.0F + 16.0F * 7.0F / 14.0F));
}

// With restartTime at 2 s, command 42 makes the device silent for 1999 ms and answer again at 2000
// ms. The first answer after restart has the cold-start bit and no fixed-current bit; the next
// answer has no cold-start bit.
TEST(SimulatedTransmitter, MasterResetIsSilentThenColdStarts) {
    sim::Options options = frozen();
    options.restartTime = 2s;
    SimBench bench(options);
    pastColdStart(bench);
    ASSERT_EQ(bench.code(40, 0, {{"meas_analog_value", 12.0F}}), 0);
    ASSERT_EQ(bench.code(42, 0), 0);
    EXPECT_EQ(bench.code(0, 0), -1);
    bench.time.now += 1999ms;
    EXPECT_EQ(bench.code(0, 0), -1);
    bench.time.now += 1ms;
    const auto reply = bench.request(0, 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->deviceStatus & (coldStart | currentFixed), coldStart);
    EXPECT_EQ(bench.request(0, 0)->deviceStatus & coldStart, 0);
}

// Reset 1 clears the PV offset but keeps the damping, reads back as 0 and leaves the configuration
// closed (code 16).
TEST(SimulatedTransmitter, ResetsAndModeChangesRestartAndCloseTheConfiguration) {
    SimBench bench(frozen());
    ASSERT_EQ(bench.code(145, 521, {{"manu_pv_offset", 1.0F}}), 0);
    ASSERT_EQ(bench.code(145, 262, {{"manu_damping_measure_value", std::int32_t{30}}}), 0);
    ASSERT_EQ(bench.code(145, 404, {{"manu_reset_device", std::int32_t{1}}}), 0);
    EXPECT_EQ(bench.code(0, 0), -1);
    bench.time.now += 1h;
    EXPECT_EQ(bench.device.value("manu_pv_offset"), Variant(0.0F));
    EXPECT_EQ(bench.device.value("manu_damping_measure_value"), Variant(std::int32_t{30}));
    EXPECT_EQ(bench.device.value("manu_reset_device"), Variant(std::int32_t{0}));
    EXPECT_EQ(bench.code(145, 262, {{"manu_damping_measure_value", std::int32_t{20}}}), 16);

    // After unlocking, reset 2 brings the damping back to 5 but keeps the tag.
    ASSERT_EQ(bench.code(145, 393, {{"manu_alarm_enable_code", unlockCode()}}), 0);
    ASSERT_EQ(bench.code(145, 404, {{"manu_reset_device", std::int32_t{2}}}), 0);
    bench.time.now += 2h;
    EXPECT_EQ(bench.device.value("manu_damping_measure_value"), Variant(std::int32_t{5}));
    EXPECT_EQ(bench.device.value("tag"), Variant("PH-SIM"));

    ASSERT_EQ(bench.code(145, 393, {{"manu_alarm_enable_code", unlockCode()}}), 0);
    // A mode change to 2 also makes the device silent and closes the configuration again; after
    // three hours the units follow the new mode.
    ASSERT_EQ(bench.code(145, 258, {{"manu_mode", std::int32_t{2}}}), 0);
    EXPECT_EQ(bench.code(0, 0), -1);
    bench.time.now += 3h;
    EXPECT_EQ(bench.device.value("meas_value_units"), Variant(std::int32_t{57}));
    EXPECT_EQ(bench.code(145, 262, {{"manu_damping_measure_value", std::int32_t{20}}}), 16);
}

// The lock written in the first run is read back from the state file by the second, which refuses
// with code 7. The third run sets openLock on the same file and its write is taken.
TEST(SimulatedTransmitter, AStartOptionOpensTheLock) {
    const support::ScratchDirectory files;
    const auto path = files / "state.json";
    {
        sim::Options options = frozen();
        options.stateFile = path.string();
        SimBench bench(options);
        ASSERT_EQ(bench.code(145, 393, {{"manu_alarm_enable_code", lockCode()}}), 0);
    }
    {
        sim::Options options = frozen();
        options.stateFile = path.string();
        SimBench bench(options);
        EXPECT_EQ(bench.code(145, 262, {{"manu_damping_measure_value", std::int32_t{20}}}), 7);
    }
    sim::Options options = frozen();
    options.stateFile = path.string();
    options.openLock = true;
    SimBench bench(options);
    EXPECT_EQ(bench.code(145, 262, {{"manu_damping_measure_value", std::int32_t{20}}}), 0);
}

// The state file keeps the tag, the configuration-changed bit and the parameters of each relay
// selection. No .tmp file is left behind after a save.
TEST(SimulatedTransmitter, StateFileKeepsTheConfigurationAcrossRuns) {
    const support::ScratchDirectory files;
    const auto path = files / "state.json";
    sim::Options options = frozen();
    options.stateFile = path.string();
    {
        SimBench bench(options);
        ASSERT_EQ(bench.code(145, 304, {{"manu_relay_select_relay", std::int32_t{2}}}), 0);
        ASSERT_EQ(bench.code(145, 305, {{"manu_relay_function", std::int32_t{4}}}), 0);
        ASSERT_EQ(bench.code(145, 304, {{"manu_relay_select_relay", std::int32_t{0}}}), 0);
        ASSERT_EQ(bench.code(18, 0, {{"tag", "NEW TAG"}, {"descriptor", "D"}, {"date", "2025-03-04"}}), 0);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    }
    {
        SimBench bench(options);
        EXPECT_EQ(bench.device.value("tag"), Variant("NEW TAG"));
        EXPECT_NE(bench.request(0, 0)->deviceStatus & configurationChanged, 0);
        ASSERT_EQ(bench.code(145, 304, {{"manu_relay_select_relay", std::int32_t{2}}}), 0);
        EXPECT_EQ(bench.device.value("manu_relay_function"), Variant(std::int32_t{4}));
    }
    // A damaged file is named and left as it is.
    for (const std::string damage :
         {"{\"format\": 1, \"values\": {\"tag\": 5}, \"selections\": {}}", "{\"format\": 1,",
          "{\"format\": 1, \"values\": {\"no_such\": 1}, \"selections\": {}}",
          "{\"format\": \"1\", \"values\": {}, \"selections\": {}}",
          "{\"format\": 1, \"values\": {}, \"selections\": {}, \"configuration_changed\": \"yes\"}",
          "{\"format\": 1, \"values\": {}, \"selections\": {\"relay=2\": []}}", "[1]"}) {
        // Each damaged file must make the bench throw StateFileError, whose message names the path
        // and carries no nlohmann text; the file is left as it was written.
        files.write("state.json", damage);
        try {
            SimBench bench(options);
            ADD_FAILURE() << "no error for " << damage;
        } catch (const sim::StateFileError& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).find("json.exception"), std::string::npos) << error.what();
        }
        EXPECT_EQ(support::readWholeFile(path), damage);
    }
}

// The strings "NaN", "Infinity" and "-Infinity" load as floats, and the next save writes them back
// the same way, so the following start loads them again.
TEST(SimulatedTransmitter, StateFileTakesBackNonFiniteFloatsAndRefusesWhatNoFloatHolds) {
    const support::ScratchDirectory files;
    sim::Options options = frozen();
    options.stateFile = files.write("state.json", R"({"format": 1, "values": {"meas_damping_value": "NaN",
        "meas_upper_range_value": "Infinity", "meas_lower_range_value": "-Infinity"}, "selections": {}})");
    {
        SimBench bench(options);
        EXPECT_TRUE(std::isnan(*bench.device.value("meas_damping_value").number()));
        EXPECT_EQ(bench.device.value("meas_upper_range_value"), Variant(std::numeric_limits<float>::infinity()));
        EXPECT_EQ(bench.device.value("meas_lower_range_value"), Variant(-std::numeric_limits<float>::infinity()));
        // Saved as it was read, so that the next start takes it back.
        ASSERT_EQ(bench.code(18, 0, {{"tag", "NAN"}, {"descriptor", "D"}, {"date", "2025-03-04"}}), 0);
    }
    const auto saved = nlohmann::json::parse(support::readWholeFile(options.stateFile));
    EXPECT_EQ(saved["values"]["meas_damping_value"], "NaN");
    EXPECT_EQ(saved["values"]["meas_upper_range_value"], "Infinity");
    EXPECT_EQ(saved["values"]["meas_lower_range_value"], "-Infinity");
    EXPECT_NO_THROW(SimBench{options});

    // null, a string that is not one of the three accepted spellings, and numbers beyond the float
    // range (about 3.4e38) are all refused, naming the variable and its type, with the file
    // untouched.
    for (const std::string number : {"null", "1e300", "-1e39", "\"nan\"", "\"7\""}) {
        const auto damaged = R"({"format": 1, "values": {"meas_damping_value": )" + number + R"(}, "selections": {}})";
        files.write("state.json", damaged);
        try {
            SimBench bench(options);
            ADD_FAILURE() << "no error for " << number;
        } catch (const sim::StateFileError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(options.stateFile), std::string::npos) << what;
            EXPECT_NE(what.find("\"meas_damping_value\" must be a FLOAT"), std::string::npos) << what;
        }
        EXPECT_EQ(support::readWholeFile(options.stateFile), damaged);
    }
}

// Each refused write must leave the device's values and the state file as they were before, so the
// snapshot is taken before every case.
TEST(SimulatedTransmitter, RefusesWhatTheDeviceCannotTakeAndKeepsNothingOfIt) {
    const support::ScratchDirectory files;
    sim::Options options = frozen();
    options.stateFile = (files / "state.json").string();
    SimBench bench(options);
    pastColdStart(bench);
    const auto saved = support::readWholeFile(options.stateFile);
    const auto infinity = std::numeric_limits<float>::infinity();
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int command;
        std::map<std::string, Variant> values;
        int code;
        int transaction = 0;
    };
    // The pH sensor measures from -2 to 16 with a minimum span of 1; the device holds 0 to 14 and a damping of 2 s.
    const auto range = [](float upper, float lower) {
        return std::map<std::string, Variant>{{"meas_upper_range_value", upper}, {"meas_lower_range_value", lower}};
    };
    // The codes are the ones the device gives for each kind of fault: 13 for both values out, 11
    // and 12 for the upper one, 9 and 10 for the lower one, 6 for a span that is zero or too
    // small, and, for damping, 4 below zero and 3 above 60 or infinite.
    const std::vector<Case> cases{
        {"both above the upper sensor limit", 35, range(17.0F, 16.5F), 13},
        {"upper range value above the sensor limit", 35, range(100.0F, 0.0F), 11},
        {"upper range value below the sensor limit", 35, range(-3.0F, 0.0F), 12},
        {"lower range value above the sensor limit", 35, range(14.0F, 20.0F), 9},
        {"lower range value below the sensor limit", 35, range(14.0F, -5.0F), 10},
        {"both outside the limits", 35, range(100.0F, -5.0F), 13},
        {"equal range values", 35, range(7.0F, 7.0F), 6},
        {"a span below the minimum", 35, range(7.5F, 7.0F), 6},
        {"an infinite upper range value", 35, range(infinity, 0.0F), 11},
        {"a lower range value that is no number", 35, range(14.0F, notANumber), 2},
        {"a negative damping", 34, {{"meas_damping_value", -5.0F}}, 4},
        {"a damping longer than the filter has", 34, {{"meas_damping_value", 61.0F}}, 3},
        {"an infinite damping", 34, {{"meas_damping_value", infinity}}, 3},
        {"a damping that is no number", 34, {{"meas_damping_value", notANumber}}, 6},
        {"an infinite offset", 145, {{"manu_pv_offset", -infinity}}, 4, 521},
    };
    // For each case, the values named in the case are read before sending and compared after, and
    // the file is compared with the copy saved after the cold start.
    for (const auto& test : cases) {
        std::map<std::string, Variant> before;
        for (const auto& [name, value] : test.values) {
            before[name] = bench.device.value(name);
        }
        EXPECT_EQ(bench.code(test.command, test.transaction, test.values), test.code) << test.what;
        for (const auto& [name, value] : before) {
            EXPECT_EQ(bench.device.value(name), value) << test.what << ": " << name;
        }
        EXPECT_EQ(support::readWholeFile(options.stateFile), saved) << test.what;
    }

    // A date that is no calendar day, which the host's own encoder would never send.
    const auto request = bench.codec.requestFrame(bench.codec.transaction(18, 0), bench.device.address());
    // The last three data bytes are changed by hand, since the codec would not encode them. 137
    // plus 1900 is not a leap year, so day 29 of month 2 is no calendar day, and neither is day 0.
    for (const std::uint8_t day : {std::uint8_t{0}, std::uint8_t{29}}) {
        auto frame = request;
        frame.data[frame.data.size() - 3] = day;  // day, month, year - 1900
        frame.data[frame.data.size() - 2] = 2;
        frame.data[frame.data.size() - 1] = 137;
        const auto reply = bench.send(frame);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->responseCode, 6) << "2037-02-" << int{day};
        // After the refused date, command 13 still answers with code 0 and the file is unchanged.
        EXPECT_EQ(bench.code(13, 0), 0) << "the date stays readable";
        EXPECT_EQ(support::readWholeFile(options.stateFile), saved);
    }

    // What is within the limits is taken: a falling range, the shortest and longest damping.
    EXPECT_EQ(bench.code(35, 0, range(2.0F, 12.0F)), 0);
    EXPECT_EQ(bench.device.value("meas_upper_range_value"), Variant(2.0F));
    for (const float damping : {0.0F, 60.0F}) {
        EXPECT_EQ(bench.code(34, 0, {{"meas_damping_value", damping}}), 0);
        EXPECT_EQ(bench.device.value("meas_damping_value"), Variant(damping));
    }
}

// state.json is a link into kept/. .tmp links to the victim file are planted next to both the link
// and its target. Two benches save in turn; the link must survive, the victim must stay unchanged
// and the later save, SECOND, wins.
TEST(SimulatedTransmitter, StateFileIsWrittenThroughItsLinkAndNeverThroughAPlantedOne) {
    const support::ScratchDirectory files;
    std::filesystem::create_directory(files / "kept");
    std::filesystem::create_symlink("kept/state.json", files / "state.json");
    files.write("victim", "not the simulator's");
    std::filesystem::create_symlink(files / "victim", files / "state.json.tmp");
    std::filesystem::create_symlink(files / "victim", files / "kept" / "state.json.tmp");
    sim::Options options = frozen();
    options.stateFile = (files / "state.json").string();
    {
        // Two devices on one file, each saving in turn.
        SimBench first(options);
        SimBench second(options);
        ASSERT_EQ(first.code(18, 0, {{"tag", "FIRST"}, {"descriptor", "D"}, {"date", "2025-03-04"}}), 0);
        ASSERT_EQ(second.code(18, 0, {{"tag", "SECOND"}, {"descriptor", "D"}, {"date", "2025-03-04"}}), 0);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(files / "state.json"));
    EXPECT_EQ(support::readWholeFile(files / "victim"), "not the simulator's");
    EXPECT_EQ(SimBench(options).device.value("tag"), Variant("SECOND"));
}

// A folder stands where the state file should be. Two tag writes and a read still answer with code
// 0, and the fault is printed only once across them.
TEST(SimulatedTransmitter, AFailedStateSaveIsReportedAndTriedAgainWhileTheDeviceAnswers) {
    const support::ScratchDirectory files;
    sim::Options options = frozen();
    options.stateFile = (files / "state.json").string();
    SimBench bench(options);
    const auto tagged = [&](const char* tag) {
        return bench.code(18, 0, {{"tag", tag}, {"descriptor", "D"}, {"date", "2025-03-04"}});
    };

    // The state file's place taken by a folder: every answer still comes, the fault is said once.
    std::filesystem::remove(options.stateFile);
    std::filesystem::create_directory(options.stateFile);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tagged("ONE"), 0);
    EXPECT_EQ(tagged("TWO"), 0);
    EXPECT_EQ(bench.code(13, 0), 0);
    const auto failed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed, "the simulated device's state is not saved (tried again at its next change): cannot write " +
                          options.stateFile + ": it is a folder, not a file\n");

    // With the folder gone, the next change saves the file and reports this once, and the saved
    // tag is THREE.
    std::filesystem::remove(options.stateFile);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tagged("THREE"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "the simulated device's state is saved again in " + options.stateFile + "\n");
    EXPECT_EQ(nlohmann::json::parse(support::readWholeFile(options.stateFile))["values"]["tag"], "THREE");
}

// A folder, a path whose parent folder does not exist, and /dev/null are each refused with
// BadInput when the bench is built. rfind with position 0 checks that the message starts with the
// expected text.
TEST(SimulatedTransmitter, AStateFileThatCanBeNoFileIsRefusedAtTheStart) {
    const support::ScratchDirectory files;
    std::filesystem::create_directory(files / "folder");
    for (const auto& path :
         {(files / "folder").string(), (files / "missing" / "state.json").string(), std::string("/dev/null")}) {
        sim::Options options = frozen();
        options.stateFile = path;
        try {
            SimBench bench(options);
            ADD_FAILURE() << "no refusal of " << path;
        } catch (const refhost::BadInput& error) {
            EXPECT_EQ(std::string(error.what()).rfind("cannot write " + path + ": ", 0), 0U) << error.what();
        }
    }
}

// Each fault rate is 0.2, and 60 exchanges are recorded as letters: L lost, C unparseable, B code
// 32, D delayed, and a dot for a plain answer. The same seed must give the same string and seed 8
// a different one, and the string for seed 7 must contain every letter.
TEST(SimulatedTransmitter, FaultsAreReproducibleBySeed) {
    const auto outcomes = [](std::uint64_t seed) {
        sim::Options options = frozen();
        options.faults = {.seed = seed,
                          .lostReplies = 0.2,
                          .corruptedChecksums = 0.2,
                          .busyAnswers = 0.2,
                          .delayedAnswers = 0.2,
                          .delay = 300ms};
        SimBench bench(options);
        std::string seen;
        for (int i = 0; i < 60; ++i) {
            const auto frame = bench.codec.requestFrame(bench.codec.transaction(1, 0), bench.device.address());
            const auto reply = bench.device.answer(hart::encodeFrame(frame), hart::Medium::ip);
            if (!reply) {
                seen += 'L';
                continue;
            }
            // A reply that fails to parse as a frame counts as C, the corrupted checksum.
            const auto parsed = hart::parseFrame(reply->bytes, hart::Medium::ip);
            if (parsed.outcome != hart::ParseResult::Outcome::frame) {
                seen += 'C';
            } else if (parsed.frame.responseCode == 32) {
                seen += 'B';
            } else {
                // Only a delay of exactly the configured 300 ms counts as D.
                seen += reply->delay == 300ms ? 'D' : '.';
            }
        }
        return seen;
    };
    const auto first = outcomes(7);
    EXPECT_EQ(first, outcomes(7));
    EXPECT_NE(first, outcomes(8));
    for (const char kind : std::string("LCBD.")) {
        EXPECT_NE(first.find(kind), std::string::npos) << kind << " in " << first;
    }
}

}  // namespace
