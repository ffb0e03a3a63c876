// Opening the device a command or a page talks to: the link a URL names,
// with tracing and interruption around it, and a session with the device at
// one polling address.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "device/device_session.hpp"
#include "link/transport.hpp"
#include "refhost/clock.hpp"
#include "refhost/component.hpp"
#include "refhost/session.hpp"

namespace devicelink {

struct LinkOptions {
    std::string device = "sim";
    bool deviceGiven = false;  // the user named the device: not the built-in simulator by default
    int timeoutMs = 1000;
    int retries = 3;
    bool trace = false;       // every frame on the trace stream
    std::string pskIdentity;  // a secured device (hart-ips://): the key's identity and the file that holds it
    std::string pskFile;
};

// The link opened, and with `trace` set every frame written to the trace
// stream, the access code masked, each line after the milliseconds since the
// first on `clock`. When the device was not named it first
// says on that stream that the device is the built-in simulated transmitter.
// A stop asked for (refhost/interruption.hpp) ends the operation before its
// next exchange.
class Link {
public:
    Link(const LinkOptions& options, const refhost::Component& component, refhost::Session& session,
         std::ostream& trace, refhost::Clock clock = refhost::steadyClock());
    [[nodiscard]] Transport& transport() { return *interruptible_; }
    [[nodiscard]] const std::string& url() const { return url_; }

private:
    std::string url_;
    std::unique_ptr<Transport> opened_;
    std::unique_ptr<std::ostream> timedTrace_;
    std::unique_ptr<Transport> traced_;
    std::unique_ptr<Transport> interruptible_;
};

// The options' timeout and tries.
refhost::RetryPolicy retryPolicy(const LinkOptions& options);

// A device to talk to: the link opened (see Link) and a session with the
// device at the polling address, with the options' timeout and retries.
class OpenedDevice {
public:
    OpenedDevice(const LinkOptions& options, int address, const refhost::Component& component,
                 refhost::Session& session, std::ostream& trace, refhost::Clock clock = refhost::steadyClock());
    [[nodiscard]] refhost::DeviceSession& device() { return device_; }
    [[nodiscard]] const std::string& url() const { return link_.url(); }

private:
    Link link_;
    refhost::DeviceSession device_;
};

// Every item registered and described, so that the device's values have variables to arrive in.
void prepare(refhost::Session& session);

}  // namespace devicelink
