// Finding the devices on a link: command 0 at each polling address, and for
// each device that answers, command 13 for its tag. Every device's details
// come from its own replies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/device_session.hpp"
#include "link/transport.hpp"

namespace refhost {

struct FoundDevice {
    std::uint8_t address = 0;
    DeviceIdentity identity;
    bool described = false;  // the device this description is for
    std::string tag;         // empty when the device did not give it; `note` says why
    std::string note;
};

// What a scan tells while it goes on: the address it polls next, and each device as soon as it is found.
struct ScanProgress {
    std::function<void(std::uint8_t address)> polling;
    std::function<void(const FoundDevice& device)> found;
};

// Polls addresses 0 to addresses - 1. No answer, a communication error, an
// unreadable reply or a refused command 0 at an address is no usable device
// there, and the scan goes on; a link that fails ends it with LinkLost.
std::vector<FoundDevice> scanAddresses(Session& session, devicelink::Transport& transport, std::uint8_t addresses,
                                       const RetryPolicy& policy, const ScanProgress& progress = {});
// The same over the addresses given, in their order.
std::vector<FoundDevice> scanAddresses(Session& session, devicelink::Transport& transport,
                                       const std::vector<std::uint8_t>& addresses, const RetryPolicy& policy,
                                       const ScanProgress& progress = {});

}  // namespace refhost
