// Several transmitters behind one HART-IP server: each at its own polling
// address with its own identity, configuration and state.
#include "sim/multiplexer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "connect/opened_device.hpp"
#include "device/scan.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"
#include "support/served_loop.hpp"

namespace {

// Device id of the device at address 0. The device at address n gets baseId + n, so address 3
// answers with 0x200000 + 3.
constexpr std::uint32_t baseId = 0x200000;
// The parameter that writeDamping sets. The tests compare it across devices, and in each device's
// "values" object of the state file.
const std::string dampingVariable = "manu_damping_measure_value";

// Options that set only the base identity's device id and the state file. The multiplexer derives
// every other device's identity from them.
sim::Options based(std::uint32_t deviceId, std::string stateFile = {}) {
    sim::Options options;
    options.identity.deviceId = deviceId;
    options.stateFile = std::move(stateFile);
    return options;
}

// Writes the damping of the device at `address` behind the server, as a host does.
void writeDamping(const refhost::Component& component, const std::string& url, int address, std::int32_t seconds) {
    refhost::Session session(component);
    // The session is prepared before the device is opened over it, and the device is connected
    // before any exchange.
    devicelink::prepare(session);
    std::ostringstream trace;
    devicelink::LinkOptions link;
    link.device = url;
    link.deviceGiven = true;
    devicelink::OpenedDevice opened(link, address, component, session, trace);
    opened.device().connect();
    // The damping goes into the host's session first, so the exchange that follows carries it to
    // the device at `address`. The tests later find that device holding exactly this value.
    session.setValue(dampingVariable, seconds);
    // The write must answer with response code 0. An ASSERT here only leaves the helper; the
    // calling test goes on.
    ASSERT_EQ(opened.device().exchange(145, 262).responseCode, 0);
}

// Four devices are served, and the scan is given 6, more than four, yet finds exactly four. The
// addresses past the last device stay silent.
TEST(Multiplexer, AnswersEachAddressWithItsOwnDeviceAndLeavesTheOthersSilent) {
    support::LoadedDevice host;
    support::ServedLoop loop(host.component, based(baseId), 4);
    devicelink::LinkOptions options;
    options.device = loop.url();
    options.deviceGiven = true;
    std::ostringstream trace;
    devicelink::Link link(options, host.component, host.session, trace);
    refhost::RetryPolicy policy;
    // One try of 100 ms keeps each silent address from slowing the scan.
    policy.timeout = std::chrono::milliseconds(100);
    policy.tries = 1;
    const auto found = refhost::scanAddresses(host.session, link.transport(), std::uint8_t{6}, policy);
    ASSERT_EQ(found.size(), 4U);
    for (std::size_t address = 0; address < found.size(); ++address) {
        EXPECT_EQ(found[address].address, address);
        EXPECT_EQ(found[address].identity.deviceId, baseId + address);
        // Tags count from one: address 0 is "PH-001", address 3 is "PH-004".
        EXPECT_EQ(found[address].tag, "PH-00" + std::to_string(address + 1));
        EXPECT_TRUE(found[address].described);
    }
}

TEST(Multiplexer, OneDeviceAloneKeepsTheIdentityItWasGiven) {
    sim::Identity base;
    base.tag = "LONE";
    base.pollingAddress = 7;
    // Index 0 of a count of 1 keeps the base identity whole, including its polling address 7.
    const auto alone = sim::multiplexedIdentity(base, 0, 1);
    EXPECT_EQ(alone.tag, "LONE");
    EXPECT_EQ(alone.pollingAddress, 7);
    EXPECT_EQ(alone.deviceId, base.deviceId);
    // With 64 devices, index 63 takes polling address 63 in place of the base's 7, the tag
    // "PH-064" and device id base + 63.
    const auto last = sim::multiplexedIdentity(base, 63, 64);
    EXPECT_EQ(last.tag, "PH-064");
    EXPECT_EQ(last.pollingAddress, 63);
    EXPECT_EQ(last.deviceId, base.deviceId + 63);
}

TEST(Multiplexer, AWriteToOneDeviceLeavesTheOthersAsTheyWere) {
    support::LoadedDevice host;
    support::ServedLoop loop(host.component, based(baseId), 3);
    // Read from device 0 before the write. Devices 0 and 2 are both expected to still hold this
    // value afterwards.
    const auto before = loop.devices().device(0).value(dampingVariable);
    writeDamping(host.component, loop.url(), 1, 17);
    // The server is stopped before its devices are inspected, so nothing serves them while they
    // are read.
    loop.stop();
    EXPECT_EQ(loop.devices().device(1).value(dampingVariable), refhost::Variant(std::int32_t{17}));
    // One write counts as exactly one configuration change, and only on the device it was sent to.
    EXPECT_EQ(loop.devices().device(1).configurationChanges(), 1);
    for (const std::size_t other : {std::size_t{0}, std::size_t{2}}) {
        EXPECT_EQ(loop.devices().device(other).value(dampingVariable), before) << other;
        EXPECT_EQ(loop.devices().device(other).configurationChanges(), 0) << other;
    }
}

TEST(Multiplexer, KeepsEveryDeviceInTheOneStateFileAcrossARestart) {
    support::LoadedDevice host;
    const support::ScratchDirectory files;
    const auto state = (files / "devices.json").string();
    {
        support::ServedLoop loop(host.component, based(baseId, state), 3);
        // Leaving the scope ends the loop, which writes the state file that is read next.
        writeDamping(host.component, loop.url(), 2, 23);
    }
    // The file holds "format" 1 and a "devices" object keyed by the polling address as a string.
    // Each entry carries its "values" and a "configuration_changed" flag.
    const auto written = nlohmann::json::parse(support::readWholeFile(state));
    EXPECT_EQ(written["format"], 1);
    ASSERT_EQ(written["devices"].size(), 3U);
    EXPECT_EQ(written["devices"]["2"]["values"][dampingVariable], 23);
    EXPECT_EQ(written["devices"]["2"]["configuration_changed"], true);

    // Fewer devices take theirs and write back the others' as they were.
    {
        // Two devices read a three-device file. Device 2 is not served, yet its entry must be
        // written back unchanged.
        support::ServedLoop fewer(host.component, based(baseId, state), 2);
        writeDamping(host.component, fewer.url(), 0, 11);
    }
    const auto rewritten = nlohmann::json::parse(support::readWholeFile(state));
    EXPECT_EQ(rewritten["devices"]["0"]["values"][dampingVariable], 11);
    EXPECT_EQ(rewritten["devices"]["2"], written["devices"]["2"]);

    // Built without serving, only to load the file. Bit 0x40 of the device status follows
    // "configuration_changed": set for device 2 after its write, clear for the untouched device 1.
    sim::Multiplexer again(host.component, based(baseId, state), 3);
    EXPECT_EQ(again.device(2).value(dampingVariable), refhost::Variant(std::int32_t{23}));
    EXPECT_EQ(again.device(2).deviceStatus() & 0x40, 0x40);
    EXPECT_EQ(again.device(1).deviceStatus() & 0x40, 0);
}

TEST(Multiplexer, TakesASingleTransmittersStateFileAsTheDeviceAtAddressZero) {
    support::LoadedDevice host;
    const support::ScratchDirectory files;
    const auto state = (files / "one.json").string();
    {
        // With a count of 1, the file is written in the form a single transmitter reads.
        support::ServedLoop alone(host.component, based(baseId, state), 1);
        writeDamping(host.component, alone.url(), 0, 31);
    }
    // One device keeps the file a single transmitter reads.
    sim::Transmitter single(host.component, based(baseId, state));
    EXPECT_EQ(single.value(dampingVariable), refhost::Variant(std::int32_t{31}));

    sim::Multiplexer two(host.component, based(baseId, state), 2);
    EXPECT_EQ(two.device(0).value(dampingVariable), refhost::Variant(std::int32_t{31}));
    // Device 1 has no entry in a single transmitter's file, so it starts from its own value, not
    // 31.
    EXPECT_NE(two.device(1).value(dampingVariable), refhost::Variant(std::int32_t{31}));
}

// Each case must be refused with a message of the form "state file <path>: …" plus the reason. The
// file must be left byte for byte as it was.
TEST(Multiplexer, RefusesADamagedStateFileNamingTheDeviceAndLeavesItAsItIs) {
    support::LoadedDevice host;
    const support::ScratchDirectory files;
    const struct {
        const char* content;
        const char* says;
    } cases[] = {
        {R"({"format": 1, "devices": {"1": {"format": 1, "values": {"nonsense": 1}}}})",
         "the device at address 1: \"nonsense\" is no parameter of the device"},
        {R"({"format": 1, "devices": {"64": {}}})", "\"64\", which is no polling address"},
        {R"({"format": 2, "devices": {}})", "not a simulator state of several devices"},
        {R"({"format": 1, "devices": []})", "not a simulator state of several devices"},
    };
    for (const auto& c : cases) {
        // Each case rewrites the same file name with its own content.
        const auto state = files.write("state.json", c.content);
        try {
            // Construction must throw, so reaching the next line means the damaged file was taken.
            sim::Multiplexer devices(host.component, based(baseId, state), 2);
            ADD_FAILURE() << "taken: " << c.content;
        } catch (const sim::StateFileError& error) {
            EXPECT_NE(std::string(error.what()).find("state file " + state + ": "), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
        // A refused file is never rewritten.
        EXPECT_EQ(support::readWholeFile(state), c.content);
    }
}

}  // namespace
