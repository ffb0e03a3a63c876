// The device link: one request frame out, the reply frame back or silence,
// whatever carries it. Everything above (retries, identity, values) is the
// device session's; a transport only moves frames and keeps its own channel
// (a HART-IP session, a serial line) open.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "hart/frame.hpp"

namespace devicelink {

// The link itself failed (cannot connect, the server refused or dropped the
// session); the message names the device.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Transport {
public:
    Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
    Transport(Transport&&) = delete;
    Transport& operator=(Transport&&) = delete;
    virtual ~Transport() = default;

    // The reply's bytes from the delimiter on, or nothing when no reply came within `timeout`.
    // Throws LinkError when the channel fails.
    virtual std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) = 0;
    // The device as a user named it ("hart-ip://127.0.0.1:5094").
    [[nodiscard]] virtual std::string name() const = 0;
    // The preambles the device at `address` asks for before a request (its
    // command 0 reply). Only a serial line sends preambles; the others ignore it.
    virtual void setRequestPreambles(const hart::Address& /*address*/, std::size_t /*count*/) {}
};

// An error as a message's reason: "connection refused".
std::string reasonText(const std::error_code& error);

}  // namespace devicelink
