// The device side of a method run on a connected device: each command the
// body sends goes through the device session, with its retries, its refusal
// of a foreign device and its storing of the reply into the host's values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device/device_session.hpp"
#include "refhost/method_run.hpp"

namespace refhost {

class ConnectedDevice final : public Device {
public:
    // Told of every exchange that failed beyond the session's budget, with the
    // session's message naming the device, the command and the reason.
    using Notice = std::function<void(const std::string& message)>;

    // Connects the session if need be; a device other than the described one
    // is refused here (DeviceError naming both identities), before any run.
    ConnectedDevice(DeviceSession& device, Notice notice);

    // A command sent without a transaction number must have exactly one, and
    // host values that cannot be sent fail the run with host::Failure naming
    // them. An exchange that fails beyond the budget (silence, unreadable or
    // communication-error replies, a device that stays busy, a broken link) is
    // no answer to the body, which decides what follows. A reply that
    // announces more status is followed by command 48, as a host reads that status.
    DeviceAnswer exchange(const CallSite& site, std::int16_t command, std::optional<std::int16_t> transaction) override;

private:
    ExchangeStatus send(const CallSite& site, std::int16_t command, std::optional<std::int16_t> transaction);

    DeviceSession& device_;
    Notice notice_;
};

}  // namespace refhost
