// How long a scan waits at each address: from the line's timing on a serial
// line, from the round trip over HART-IP, and what the user gives over both.
#include "connect/scan_timing.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Kind = devicelink::DeviceUrl::Kind;

TEST(ScanTiming, TheWaitFitsTheLinkAndTheUserWins) {
    struct Case {
        const char* name;
        Kind kind;
        std::chrono::milliseconds opening;
        std::optional<std::chrono::milliseconds> timeout;
        std::optional<int> tries;
        std::chrono::milliseconds expectedTimeout;
        int expectedTries;
    };
    const Case cases[] = {
        // 28 character times of 11 bits at 1200 bit/s are 256.7 ms; 50 ms for the adapter.
        {"serial: the slave time-out and a margin", Kind::serial, 3ms, {}, {}, 307ms, 2},
        {"serial: opening takes no part", Kind::serial, 900ms, {}, {}, 307ms, 2},
        {"TCP: four round trips", Kind::hartIpTcp, 40ms, {}, {}, 160ms, 1},
        {"TCP on loopback: not below 100 ms", Kind::hartIpTcp, 0ms, {}, {}, 100ms, 1},
        {"UDP: four round trips, two tries", Kind::hartIpUdp, 100ms, {}, {}, 400ms, 2},
        {"UDP far away: not above a second", Kind::hartIpUdp, 400ms, {}, {}, 1000ms, 2},
        {"in process", Kind::simulator, 0ms, {}, {}, 50ms, 1},
        {"serial: --timeout wins", Kind::serial, 0ms, 1500ms, {}, 1500ms, 2},
        {"TCP: --retries wins", Kind::hartIpTcp, 40ms, {}, 4, 160ms, 4},
        {"UDP: both given", Kind::hartIpUdp, 30ms, 10ms, 1, 10ms, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto policy = refhost::scanPolicy(each.kind, each.opening, each.timeout, each.tries);
        EXPECT_EQ(policy.timeout, each.expectedTimeout);
        EXPECT_EQ(policy.tries, each.expectedTries);
    }
}

}  // namespace
