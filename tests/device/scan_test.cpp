// Finding the devices on a link: whatever happens at one polling address, the
// scan goes on to the next, and each device is listed with what it said itself.
#include "device/scan.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hart/frame.hpp"
#include "sim/transmitter.hpp"
#include "support/device.hpp"

namespace {

using namespace std::chrono_literals;

// Several simulated devices on one line; the first that answers is what the host hears.
// `atAddress` replaces what comes back to command 0 at a polling address.
class SharedLine : public devicelink::Transport {
public:
    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds /*timeout*/) override {
        if (!request.address.isLong) {
            if (const auto special = atAddress.find(request.address.pollingAddress); special != atAddress.end()) {
                return special->second(request);
            }
        }
        for (auto& device : devices) {
            if (auto reply = device->answer(request, hart::Medium::ip)) {
                return std::move(reply->bytes);
            }
        }
        return std::nullopt;
    }
    [[nodiscard]] std::string name() const override { return "line"; }

    std::vector<std::unique_ptr<sim::Transmitter>> devices;
    std::map<std::uint8_t, std::function<std::optional<hart::Bytes>(const hart::Frame&)>> atAddress;
};

struct ScanBench {
    void add(std::uint8_t address, const std::string& tag, std::set<int> refused = {}, bool answersOthers = false) {
        sim::Options options;
        options.identity.pollingAddress = address;
        options.identity.deviceId = 0x100U + address;
        options.identity.tag = tag;
        options.refusedCommands = std::move(refused);
        options.answersOtherAddresses = answersOthers;
        line.devices.push_back(std::make_unique<sim::Transmitter>(host.component, options));
    }
    std::vector<refhost::FoundDevice> scan(std::uint8_t addresses = 16) {
        refhost::RetryPolicy policy;
        policy.tries = 2;
        policy.busyWait = 0ms;
        return refhost::scanAddresses(host.session, line, addresses, policy);
    }

    support::LoadedDevice host;
    SharedLine line;
};

hart::Bytes replyTo(const hart::Frame& request, std::uint8_t responseCode) {
    hart::Frame reply;
    reply.type = hart::FrameType::reply;
    reply.address = request.address;
    reply.command = request.command;
    reply.responseCode = responseCode;
    return hart::encodeFrame(reply, 0);
}

// Whichever device refuses command 13, each one is listed with its own tag or none, never another's.
TEST(Scan, EachDeviceIsListedWithItsOwnTagOrNoneWithTheReason) {
    struct Case {
        const char* name;
        std::set<int> firstRefuses;
        std::set<int> secondRefuses;
    };
    for (const auto& [name, firstRefuses, secondRefuses] : {
             Case{"the second refuses command 13", {}, {13}},
             Case{"the first refuses command 13", {13}, {}},
             Case{"both refuse command 13", {13}, {13}},
         }) {
        SCOPED_TRACE(name);
        ScanBench bench;
        bench.add(1, "FIRST", firstRefuses);
        bench.add(6, "SECOND", secondRefuses);
        const auto found = bench.scan();
        ASSERT_EQ(found.size(), 2U);
        EXPECT_EQ(found[0].address, 1);
        EXPECT_EQ(found[1].address, 6);
        EXPECT_EQ(found[0].identity.deviceId, 0x101);
        EXPECT_EQ(found[1].identity.deviceId, 0x106);
        const std::pair<const refhost::FoundDevice*, bool> listed[] = {{&found[0], firstRefuses.contains(13)},
                                                                       {&found[1], secondRefuses.contains(13)}};
        const char* tags[] = {"FIRST", "SECOND"};
        for (std::size_t index = 0; index < 2; ++index) {
            const auto& [device, refused] = listed[index];
            EXPECT_TRUE(device->described);
            if (refused) {
                EXPECT_EQ(device->tag, "");
                EXPECT_NE(device->note.find("refused command 13"), std::string::npos) << device->note;
            } else {
                EXPECT_EQ(device->tag, tags[index]);
                EXPECT_EQ(device->note, "");
            }
        }
    }
}

// What comes back at an empty address is no device there, and the device after it is still found.
TEST(Scan, GoesOnPastAnAddressWithoutAUsableDevice) {
    struct Case {
        const char* name;
        std::function<std::optional<hart::Bytes>(const hart::Frame&)> answer;
    };
    const Case cases[] = {
        {"silence", [](const hart::Frame&) { return std::nullopt; }},
        {"a communication error", [](const hart::Frame& request) { return replyTo(request, 0x88); }},
        {"command 0 refused", [](const hart::Frame& request) { return replyTo(request, 64); }},
        {"bytes that are no frame",
         [](const hart::Frame&) {
             return hart::Bytes{0x86, 0x00, 0x13};
         }},
        {"a reply too short for command 0",
         [](const hart::Frame& request) {
             hart::Frame reply;
             reply.type = hart::FrameType::reply;
             reply.address = request.address;
             reply.data = {0xFE, 0x2A};
             return hart::encodeFrame(reply, 0);
         }},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        ScanBench bench;
        bench.add(3, "THIRD");
        bench.line.atAddress[1] = answer;
        const auto found = bench.scan(5);
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].address, 3);
        EXPECT_EQ(found[0].tag, "THIRD");
    }
}

TEST(Scan, ADeviceThatAnswersEveryAddressWithACommunicationErrorIsFoundOnce) {
    ScanBench bench;
    bench.add(4, "ONLY", {}, true);
    const auto found = bench.scan();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].address, 4);
    EXPECT_EQ(found[0].tag, "ONLY");
}

// A link that fails is no empty address: the scan ends, saying so.
TEST(Scan, ALostLinkEndsTheScan) {
    ScanBench bench;
    bench.add(0, "FIRST");
    bench.line.atAddress[2] = [](const hart::Frame&) -> std::optional<hart::Bytes> {
        throw devicelink::LinkError("the server closed the session");
    };
    EXPECT_THROW(bench.scan(), refhost::LinkLost);
}

// Each device is told as soon as it is found, not when the scan ends, and every address is announced first.
TEST(Scan, TellsEachAddressBeforeItIsPolledAndEachDeviceAsSoonAsItIsFound) {
    ScanBench bench;
    bench.add(3, "THIRD");
    bench.add(9, "NINTH");
    std::vector<int> polled;
    std::vector<std::pair<int, std::size_t>> foundWhen;  // address, addresses polled by then
    refhost::ScanProgress progress{
        [&](std::uint8_t address) { polled.push_back(address); },
        [&](const refhost::FoundDevice& device) { foundWhen.emplace_back(device.address, polled.size()); }};
    refhost::RetryPolicy policy;
    policy.tries = 1;
    const auto found = refhost::scanAddresses(bench.host.session, bench.line, 16, policy, progress);
    ASSERT_EQ(found.size(), 2U);
    ASSERT_EQ(polled.size(), 16U);
    for (int address = 0; address < 16; ++address) {
        EXPECT_EQ(polled[static_cast<std::size_t>(address)], address);
    }
    EXPECT_EQ(foundWhen, (std::vector<std::pair<int, std::size_t>>{{3, 4U}, {9, 10U}}));
}

}  // namespace
