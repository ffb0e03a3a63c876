// How long a scan waits at each polling address and how often it asks there:
// as long as the link needs, not the one second and three tries of every other
// exchange, so that the silent addresses of a scan cost little.
//
// - Serial line: a device that has not begun to answer within the slave
//   time-out (28 character times at 1200 bit/s) will not answer; the wait is
//   that and a margin for the adapter, which hands characters on in bunches.
//   Two tries, since noise on a loop can take one reply.
// - HART-IP: a few round trips, measured as the time the link took to open
//   (connection and session initiate); two tries over UDP, where a datagram
//   can be lost, one over TCP, which delivers or fails.
// - The simulated transmitter in this process answers at once.
#pragma once

#include <chrono>
#include <optional>

#include "connect/device_url.hpp"
#include "device/device_session.hpp"

namespace refhost {

// The time STO gives a device to begin its answer.
inline constexpr std::chrono::microseconds slaveTimeOut{28 * 11'000'000 / 1200};

// The retry policy of a scan over a link of this kind that took `opening` to open; a timeout or a
// number of tries the user gave wins over what the link suggests.
RetryPolicy scanPolicy(devicelink::DeviceUrl::Kind kind, std::chrono::milliseconds opening,
                       std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                       std::optional<int> tries = std::nullopt);

}  // namespace refhost
