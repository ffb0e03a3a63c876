/*
 * Builds the layered link a command talks through and a device session on top of it. Link parses
 * the device text and loads a pre-shared key only for a secured URL. It then opens the transport
 * and stacks an optional tracing layer and an interruption layer on it; transport() hands out the
 * outermost layer. OpenedDevice builds its Link first, then gives that transport, the polling
 * address and the options' retry policy to its DeviceSession.
 */
#include "connect/opened_device.hpp"

#include <chrono>
#include <optional>
#include <ostream>

#include "connect/device_url.hpp"
#include "connect/key_file.hpp"
#include "device/interruptible_transport.hpp"
#include "device/timed_lines.hpp"
#include "device/traced_transport.hpp"
#include "refhost/bad_input.hpp"

namespace devicelink {

Link::Link(const LinkOptions& options, const refhost::Component& component, refhost::Session& session,
           std::ostream& trace, refhost::Clock clock)
    : url_(options.device) {
    // Parsing comes before the simulator note, so a malformed --device fails before anything is
    // written to the trace stream.
    const auto url = parseDeviceUrl(options.device);
    if (!options.deviceGiven) {
        // A write that reports success must not pass for one into a real device.
        trace << "ddhost: the built-in simulated transmitter; --device names a real one\n";
    }
    std::optional<PresharedKey> key;
    if (url.secured) {
        // Checked here as well as in openTransport so that the message can name DDHOST_PSK_FILE;
        // both the identity and the file must be set.
        if (options.pskIdentity.empty() || options.pskFile.empty()) {
            throw refhost::BadInput("device " + url.text +
                                    " is secured: give --psk-identity and --psk-file (or DDHOST_PSK_FILE)");
        }
        key = readPresharedKey(options.pskIdentity, options.pskFile);
    }
    opened_ = openTransport(url, component, std::chrono::milliseconds(options.timeoutMs), std::move(key));
    if (options.trace) {
        timedTrace_ = std::make_unique<refhost::TimedLines>(trace, std::move(clock));
        traced_ = std::make_unique<refhost::TracedTransport>(*opened_, session, *timedTrace_);
    }
    // When tracing is on, the interruption layer wraps the traced layer. Members are destroyed in
    // reverse order of declaration, so interruptible_ goes first and opened_ last, after every
    // layer built on it.
    interruptible_ = std::make_unique<refhost::InterruptibleTransport>(traced_ ? *traced_ : *opened_);
}

refhost::RetryPolicy retryPolicy(const LinkOptions& options) {
    refhost::RetryPolicy policy;
    policy.timeout = std::chrono::milliseconds(options.timeoutMs);
    policy.tries = options.retries;
    return policy;
}

// link_ is declared before device_, so it is built first and its transport exists when device_
// takes it. link_ gets a copy of clock before device_ gets it moved.
OpenedDevice::OpenedDevice(const LinkOptions& options, int address, const refhost::Component& component,
                           refhost::Session& session, std::ostream& trace, refhost::Clock clock)
    : link_(options, component, session, trace, clock),
      device_(session, link_.transport(), static_cast<std::uint8_t>(address), retryPolicy(options), std::move(clock)) {}

void prepare(refhost::Session& session) {
    session.registerAll();
    session.describeRegisteredItems();
}

}  // namespace devicelink
