// A HART modem on a serial port: 1200 bit/s, 8 data bits, odd parity, one
// stop bit. The carrier is keyed with RTS for each request and dropped to
// listen. Every request to a device that has not told its preamble count yet
// (command 0 at a polling address) goes with 20 preambles, enough for any
// device; then with the count its command 0 reply gave.
//
// The reply is collected until its byte count says it is whole, or until the
// line goes quiet: the try's timeout before it starts, a gap while it comes.
// Noise before the preambles, our own request heard back (some modems echo
// what they send) and other masters' requests and burst frames are passed
// over; a damaged reply is handed up as it came, so that the session names
// what is wrong with it.
#pragma once

#include <asio.hpp>
#include <map>
#include <tuple>

#include "link/transport.hpp"

namespace devicelink {

class SerialTransport : public Transport {
public:
    // Opens, locks and sets up the port; throws LinkError "cannot connect to NAME: reason" when it cannot,
    // and "serial port PATH is in use" when another transport (in this or another process) has it.
    SerialTransport(const std::string& path, std::string name);

    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override;
    void setRequestPreambles(const hart::Address& address, std::size_t count) override;
    [[nodiscard]] std::string name() const override { return name_; }

private:
    using Deadline = std::chrono::steady_clock::time_point;
    using LongAddress = std::tuple<std::uint8_t, std::uint8_t, std::uint32_t>;

    void send(const hart::Bytes& bytes);
    void keyCarrier(bool on);
    std::optional<hart::Bytes> collectReply(Deadline replyStarts);
    // Some bytes into `incoming_`; false when the deadline passed first.
    bool receive(Deadline deadline);
    [[noreturn]] void fail(const std::string& reason) const;

    asio::io_context io_;
    asio::serial_port port_;
    std::string name_;
    std::map<LongAddress, std::size_t> preambles_;
    hart::Bytes incoming_;
    // A pseudo-terminal (or an adapter without modem lines) has no RTS to key.
    bool hasModemLines_ = true;
};

}  // namespace devicelink
