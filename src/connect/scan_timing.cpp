#include "connect/scan_timing.hpp"

#include <algorithm>

namespace refhost {

namespace {

using std::chrono::milliseconds;
using Kind = devicelink::DeviceUrl::Kind;

// A USB serial adapter passes characters on every 16 ms or so, a pseudo-terminal at the scheduler's pace.
constexpr milliseconds adapterMargin{50};
// Round trips a HART-IP device may take to answer, over what opening the link took: the server's own
// work and a busy machine's scheduling are in it.
constexpr int roundTrips = 4;
// Below this the scheduler alone would lose answers; above it the user knows better (--timeout).
constexpr milliseconds shortestIpWait{100};
constexpr milliseconds longestIpWait{1000};
constexpr milliseconds inProcessWait{50};

}  // namespace

RetryPolicy scanPolicy(Kind kind, milliseconds opening, std::optional<milliseconds> timeout, std::optional<int> tries) {
    RetryPolicy policy;
    switch (kind) {
        case Kind::serial:
            policy.timeout = std::chrono::ceil<milliseconds>(slaveTimeOut) + adapterMargin;
            policy.tries = 2;
            break;
        case Kind::hartIpTcp:
        case Kind::hartIpUdp:
            policy.timeout = std::clamp(roundTrips * opening, shortestIpWait, longestIpWait);
            policy.tries = kind == Kind::hartIpUdp ? 2 : 1;
            break;
        case Kind::simulator:
            policy.timeout = inProcessWait;
            policy.tries = 1;
            break;
    }
    policy.timeout = timeout.value_or(policy.timeout);
    policy.tries = tries.value_or(policy.tries);
    return policy;
}

}  // namespace refhost
