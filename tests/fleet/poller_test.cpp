// Polling a fleet of simulated gateways on loopback ports, rounds driven by a
// clock the test moves: devices found and uploaded once, a change uploaded
// again, alarms raised and cleared, a gateway that drops away and comes back.
#include "fleet/poller.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "connect/opened_device.hpp"
#include "fleet/event_printer.hpp"
#include "fleet/fleet_scan.hpp"
#include "support/device.hpp"
#include "support/served_loop.hpp"

namespace {

using fleet::DeviceKey;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The plan's status interval; the tests advance the clock by it so that each round is due.
constexpr auto statusEvery = seconds(10);

// A clock only the test and the host's waits move; the gateways' threads read it side by side.
struct SharedClock {
    // Atomic, because the gateway threads read it while the test thread and the host's waits add
    // to it.
    std::atomic<long long> now{0};

    // The second function adds the requested duration instead of blocking, so a wait returns at
    // once with the time moved on.
    refhost::Clock clock() {
        return {[this] { return milliseconds(now.load()); },
                [this](milliseconds duration) { now += duration.count(); }};
    }
    void advance(milliseconds duration) { now += duration.count(); }
};

// Every event, as the poller reports it (one call at a time).
struct Recorder final : fleet::FleetEvents {
    // Each event kind goes to its own member; datasets and readings keep only the latest text and
    // values for each device.
    std::vector<fleet::DeviceSeen> seen;
    std::vector<DeviceKey> silent;
    std::vector<DeviceKey> uploaded;
    std::map<DeviceKey, std::string> datasets;
    std::vector<std::pair<DeviceKey, fleet::Alarm>> raised;
    std::vector<std::pair<DeviceKey, fleet::Alarm>> cleared;
    std::map<DeviceKey, std::vector<fleet::Reading>> readings;

    void deviceSeen(const fleet::DeviceSeen& device, fleet::Time) override { seen.push_back(device); }
    void deviceSilent(const DeviceKey& device, fleet::Time) override { silent.push_back(device); }
    void configurationUploaded(const DeviceKey& device, const std::string&, const std::string& text,
                               fleet::Time) override {
        uploaded.push_back(device);
        datasets[device] = text;
    }
    void alarmRaised(const DeviceKey& device, const fleet::Alarm& alarm, fleet::Time) override {
        raised.emplace_back(device, alarm);
    }
    void alarmCleared(const DeviceKey& device, const fleet::Alarm& alarm, fleet::Time) override {
        cleared.emplace_back(device, alarm);
    }
    void valuesRead(const DeviceKey& device, const std::vector<fleet::Reading>& values, fleet::Time) override {
        readings[device] = values;
    }
    // Called before each round, so that round's assertions see only that round's events.
    void forget() {
        seen.clear();
        silent.clear();
        uploaded.clear();
        datasets.clear();
        raised.clear();
        cleared.clear();
        readings.clear();
    }
};

// Sets only the first device id; the tests expect the device at polling address n to report the
// base plus n, as keyAt and the device_id check assume.
sim::Options startingAt(std::uint32_t deviceId) {
    sim::Options options;
    options.identity.deviceId = deviceId;
    return options;
}

// Rebuilds the key the poller reports: manufacturer id in the high byte and device type in the low
// byte of the 16-bit type, so 0x2A and 0x4D give 0x2A4D, with the device id base plus address.
DeviceKey keyAt(const sim::Multiplexer& devices, std::uint32_t baseId, std::uint32_t address) {
    return {static_cast<std::uint16_t>((devices.address().manufacturerId << 8) | devices.address().deviceType),
            baseId + address};
}

// A host of its own that talks to one device behind a gateway, as another tool on the plant would.
class OtherHost {
public:
    // Keeps its own session and trace apart from the poller's, so its writes reach the device
    // through the gateway; it connects before any send.
    OtherHost(const refhost::Component& component, const std::string& url, int address) : session_(component) {
        devicelink::prepare(session_);
        devicelink::LinkOptions link;
        link.device = url;
        link.deviceGiven = true;
        opened_ = std::make_unique<devicelink::OpenedDevice>(link, address, component, session_, trace_);
        opened_->device().connect();
    }
    // Sets the named value in its session before the exchange, so the command carries it, and
    // returns only the response code.
    std::uint8_t send(int command, int transaction, const std::string& name, const refhost::Variant& value) {
        session_.setValue(name, value);
        return static_cast<std::uint8_t>(opened_->device().exchange(command, transaction).responseCode);
    }

private:
    // session_ is declared before opened_, which holds a reference to it, so the session is built
    // first.
    refhost::Session session_;
    std::ostringstream trace_;
    std::unique_ptr<devicelink::OpenedDevice> opened_;
};

// Separate id bases keep the device keys on the three gateways apart.
constexpr std::uint32_t smallBase = 0x100000;
constexpr std::uint32_t middleBase = 0x200000;
constexpr std::uint32_t largeBase = 0x300000;

// Three gateways with their devices. A round of the whole plant (1, 16 and 64 devices) takes over a
// minute under the sanitizers, most of it in the 81 uploads: only the test of the first round takes
// the whole of it; the benchmark measures it without them.
class FleetPolling : public testing::Test {
protected:
    // Each ServedLoop serves the given number of devices, and devices keeps the total for the
    // tests' counts.
    void servePlant(int smallDevices, int middleDevices, int largeDevices) {
        small.emplace(host.component, startingAt(smallBase), smallDevices);
        middle.emplace(host.component, startingAt(middleBase), middleDevices);
        large.emplace(host.component, startingAt(largeBase), largeDevices);
        devices = static_cast<std::size_t>(smallDevices + middleDevices + largeDevices);
    }

    // A configuration interval of one hour is never reached by the tests' clock advances, so an
    // upload after the first round comes only from a change the poller sees.
    fleet::FleetPlan plan() {
        fleet::FleetPlan plan;
        plan.poll.status = statusEvery;
        plan.poll.configuration = std::chrono::hours(1);
        // Polls addresses 0 to count minus 1, with a 500 ms timeout and a single retry.
        const auto gateway = [](std::string name, const support::ServedLoop& loop, std::size_t addresses) {
            fleet::Gateway named;
            named.name = std::move(name);
            named.link.device = loop.url();
            named.link.deviceGiven = true;
            named.link.timeoutMs = 500;
            named.link.retries = 1;
            named.timeoutGiven = true;
            for (std::size_t address = 0; address < addresses; ++address) {
                named.addresses.push_back(static_cast<std::uint8_t>(address));
            }
            return named;
        };
        // One address beyond the small gateway's device: an address where nothing answers.
        plan.gateways = {gateway("small", *small, small->devices().size() + 1),
                         gateway("middle", *middle, middle->devices().size()),
                         gateway("large", *large, large->devices().size())};
        return plan;
    }

    support::LoadedDevice host;
    std::optional<support::ServedLoop> small;
    std::optional<support::ServedLoop> middle;
    std::optional<support::ServedLoop> large;
    std::size_t devices = 0;
    SharedClock time;
    Recorder events;
};

// The first round must report each of the 81 devices exactly once as seen, uploaded and read;
// later rounds report only readings and changes.
TEST_F(FleetPolling, FindsAndUploadsEveryDeviceOnceThenOnlyWhatChanged) {
    servePlant(1, 16, 64);
    fleet::Poller poller(host.component, plan(), time.clock(), {&events});
    poller.poll();
    ASSERT_EQ(events.seen.size(), 81U);
    std::set<DeviceKey> seen;
    for (const auto& device : events.seen) {
        seen.insert(device.key);
    }
    EXPECT_EQ(seen.size(), 81U);
    EXPECT_EQ(std::set<DeviceKey>(events.uploaded.begin(), events.uploaded.end()), seen);
    EXPECT_EQ(events.uploaded.size(), 81U);
    EXPECT_EQ(events.readings.size(), 81U);
    // The device at address 5 carries tag PH-006: the simulated tags count from 1 while the
    // addresses count from 0.
    const auto fifth = keyAt(middle->devices(), middleBase, 5);
    const auto seenFifth = std::find_if(events.seen.begin(), events.seen.end(),
                                        [&](const fleet::DeviceSeen& device) { return device.key == fifth; });
    ASSERT_NE(seenFifth, events.seen.end());
    EXPECT_EQ(seenFifth->tag, "PH-006");
    EXPECT_EQ(seenFifth->pollingAddress, 5);
    EXPECT_EQ(seenFifth->gateway, middle->url());
    const auto dataset = nlohmann::json::parse(events.datasets.at(fifth));
    EXPECT_EQ(dataset["device"]["device_id"], middleBase + 5);
    EXPECT_EQ(dataset["device"]["tag"], "PH-006");
    EXPECT_TRUE(events.raised.empty());
    EXPECT_EQ(poller.nextDue(), statusEvery);

    events.forget();
    time.advance(statusEvery);
    poller.poll();
    EXPECT_TRUE(events.uploaded.empty());
    EXPECT_TRUE(events.seen.empty());
    EXPECT_EQ(events.readings.size(), 81U);
    // statusPolls counts across rounds: two rounds of 81 devices give 162.
    EXPECT_EQ(poller.counts().statusPolls, 2 * 81);

    // A second host writes the damping value 21 to that one device, so the next round must upload
    // it alone.
    OtherHost(host.component, middle->url(), 5).send(145, 262, "manu_damping_measure_value", std::int32_t{21});
    events.forget();
    time.advance(statusEvery);
    poller.poll();
    EXPECT_EQ(events.uploaded, std::vector<DeviceKey>{fifth});
    EXPECT_EQ(nlohmann::json::parse(events.datasets.at(fifth))["values"]["manu_damping_measure_value"], 21);
    // The change was taken in: command 38 reset it, and the next round uploads nothing.
    events.forget();
    time.advance(statusEvery);
    poller.poll();
    EXPECT_TRUE(events.uploaded.empty());
    // The 81 uploads of the first round plus the one after the change give 82.
    EXPECT_EQ(poller.counts().uploads, 82);
}

TEST_F(FleetPolling, RaisesAnAlarmWhenAStatusBitComesAndClearsItWhenItGoes) {
    servePlant(1, 2, 6);
    fleet::Poller poller(host.component, plan(), time.clock(), {&events});
    poller.poll();
    ASSERT_EQ(events.seen.size(), devices);
    const auto device = keyAt(large->devices(), largeBase, 5);
    OtherHost other(host.component, large->url(), 5);
    ASSERT_EQ(other.send(40, 0, "meas_analog_value", 12.0F), 0);  // the loop current fixed

    events.forget();
    time.advance(statusEvery);
    poller.poll();
    // The fixed loop current must raise exactly one alarm on that device, for device_status mask
    // 0x08, with a text.
    ASSERT_EQ(events.raised.size(), 1U);
    EXPECT_EQ(events.raised[0].first, device);
    const auto alarm = events.raised[0].second;
    EXPECT_EQ(alarm.variable, "device_status");
    EXPECT_EQ(alarm.mask, 0x08);
    EXPECT_FALSE(alarm.text.empty());
    EXPECT_TRUE(events.cleared.empty());
    const auto& current = events.readings.at(device);
    const auto loop = std::find_if(current.begin(), current.end(), [](const fleet::Reading& reading) {
        return reading.variable == "meas_analog_value";
    });
    ASSERT_NE(loop, current.end());
    EXPECT_DOUBLE_EQ(loop->value, 12.0);
    EXPECT_EQ(loop->unit, "mA");

    // Still set: not raised twice.
    events.forget();
    time.advance(statusEvery);
    poller.poll();
    EXPECT_TRUE(events.raised.empty());

    // Writing 0.0 makes the status bit go away; the cleared alarm must equal the raised one field
    // for field.
    ASSERT_EQ(other.send(40, 0, "meas_analog_value", 0.0F), 0);
    events.forget();
    time.advance(statusEvery);
    poller.poll();
    EXPECT_TRUE(events.raised.empty());
    ASSERT_EQ(events.cleared.size(), 1U);
    EXPECT_EQ(events.cleared[0].first, device);
    EXPECT_EQ(events.cleared[0].second, alarm);
}

TEST_F(FleetPolling, AGatewayThatDropsAwayMakesItsDevicesSilentOnceAndTheyAreSeenAgain) {
    servePlant(1, 5, 3);
    fleet::Poller poller(host.component, plan(), time.clock(), {&events});
    poller.poll();
    ASSERT_EQ(events.seen.size(), devices);

    // Stopping the middle gateway must make each of its 5 devices silent once, while the other
    // gateways' devices are still read.
    middle->stop();
    events.forget();
    time.advance(statusEvery);
    poller.poll();
    EXPECT_EQ(events.silent.size(), 5U);
    EXPECT_EQ(std::set<DeviceKey>(events.silent.begin(), events.silent.end()).size(), 5U);
    EXPECT_TRUE(events.seen.empty());
    EXPECT_EQ(events.readings.size(), devices - 5);  // the other gateways' devices

    // Back before the back-off has passed: the gateway is not tried yet, and nothing is said twice.
    middle->restart();
    events.forget();
    time.advance(statusEvery / 2);
    poller.poll();
    EXPECT_TRUE(events.silent.empty());
    EXPECT_TRUE(events.seen.empty());

    events.forget();
    // After a full interval the gateway is tried again, and its devices are seen again without
    // being uploaded.
    time.advance(statusEvery / 2);
    poller.poll();
    EXPECT_TRUE(events.silent.empty());
    EXPECT_EQ(events.seen.size(), 5U);
    EXPECT_TRUE(events.uploaded.empty());  // their configurations are known already
    for (const auto& device : events.seen) {
        EXPECT_EQ(device.gateway, middle->url());
    }
}

// One event line per call, in the order called, each with a UTC timestamp to the millisecond, the
// key and the tag. The value 7.014 is printed as 7.01 with the variable's label from the
// component. The summary groups devices by gateway, gives "silent since" as the time the device
// was last seen rather than the silent event ten seconds later, notes that no configuration was
// uploaded, and lists the alarm still raised.
TEST(FleetEventPrinter, PrintsOneLinePerEventAndASummaryByGateway) {
    support::LoadedDevice host;
    std::ostringstream out;
    fleet::EventPrinter printer(out, host.component, "en", false);
    const fleet::DeviceKey key{0x2A4D, 0x0A13EC};
    const auto at = fleet::Time(std::chrono::seconds(1'800'000'000));
    printer.deviceSeen({key, "PH-001", "hart-ip://127.0.0.1:5094", 3, "Maker", "Model"}, at);
    printer.valuesRead(key, {{"manu_meas_value_main", 7.014, "pH"}}, at);
    const fleet::Alarm alarm{refhost::Severity::checkFunction, "device_status", 0x08, "Loop current fixed"};
    printer.alarmRaised(key, alarm, at);
    printer.deviceSilent(key, at + std::chrono::seconds(10));
    printer.printSummary();
    EXPECT_EQ(
        out.str(),
        "2027-01-15T08:00:00.000Z  seen      2A4D:0A13EC PH-001  hart-ip://127.0.0.1:5094 address 3  Maker Model\n"
        "2027-01-15T08:00:00.000Z  values    2A4D:0A13EC PH-001  Meas.value (manu_meas_value_main) 7.01 pH\n"
        "2027-01-15T08:00:00.000Z  alarm     2A4D:0A13EC PH-001  Check function: Loop current fixed\n"
        "2027-01-15T08:00:10.000Z  silent    2A4D:0A13EC PH-001  no answer; tried again with back-off\n"
        "summary: 1 device\n"
        "  hart-ip://127.0.0.1:5094: 1 device\n"
        "    address 3  2A4D:0A13EC  PH-001  silent since 2027-01-15T08:00:00.000Z  configuration not uploaded\n"
        "      Check function: Loop current fixed\n");
}

}  // namespace
