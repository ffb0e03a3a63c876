#include "link/serial_transport.hpp"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>

namespace devicelink {
namespace {

constexpr unsigned baudRate = 1200;
// One character on the line: start, 8 data, parity and stop bit.
constexpr std::chrono::microseconds characterTime{11'000'000 / baudRate};
// What hart.md allows a device to ask for.
constexpr std::size_t fewestPreambles = 5;
// A reply that has started is over when the line stays quiet for the slave
// time-out (28 character times). On the wire a device leaves at most one
// character time between characters, but a serial adapter or a
// pseudo-terminal hands them on in bunches.
constexpr auto replyGap = 28 * characterTime;
// The longest frame on the line: 20 preambles, delimiter, long address,
// command, byte count, 255 bytes and the checksum. No reply takes longer to come.
constexpr auto longestFrame = static_cast<std::int64_t>(hart::maximumPreambles + 1 + 5 + 1 + 1 + 255 + 1);
constexpr std::uint8_t replyDelimiterBits = 0x06;
constexpr std::uint8_t addressTypeBit = 0x80;

std::size_t leadingPreambles(const hart::Bytes& bytes) {
    return static_cast<std::size_t>(
        std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte != hart::preamble; }) -
        bytes.begin());
}

// Whether the bytes open with the start of a device's reply: preambles, then a reply delimiter.
bool startsReply(const hart::Bytes& bytes) {
    const auto preambles = leadingPreambles(bytes);
    return preambles >= hart::minimumPreambles && preambles < bytes.size() &&
           (bytes[preambles] & ~addressTypeBit) == replyDelimiterBits;
}

}  // namespace

SerialTransport::SerialTransport(const std::string& path, std::string name) : port_(io_), name_(std::move(name)) {
    const auto cannotConnect = [this](const std::string& reason) {
        throw LinkError("cannot connect to " + name_ + ": " + reason);
    };
    asio::error_code error;
    port_.open(path, error);
    if (error) {
        cannotConnect(reasonText(error));
    }
    // Two masters on one line garble each other's frames: the port is this transport's alone while it is open.
    // The lock goes with the process, however it ends.
    if (::flock(port_.native_handle(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            throw LinkError("serial port " + path + " is in use");
        }
        cannotConnect("cannot lock it: " + reasonText(std::error_code(errno, std::generic_category())));
    }
    using Base = asio::serial_port_base;
    port_.set_option(Base::baud_rate(baudRate), error);
    if (!error) {
        port_.set_option(Base::character_size(8), error);
    }
    if (!error) {
        port_.set_option(Base::parity(Base::parity::odd), error);
    }
    if (!error) {
        port_.set_option(Base::stop_bits(Base::stop_bits::one), error);
    }
    if (!error) {
        port_.set_option(Base::flow_control(Base::flow_control::none), error);
    }
    if (error) {
        cannotConnect("the port takes no 1200 bit/s, 8 data bits, odd parity, one stop bit: " + reasonText(error));
    }
    keyCarrier(false);  // listening until the first request
}

void SerialTransport::setRequestPreambles(const hart::Address& address, std::size_t count) {
    preambles_[{static_cast<std::uint8_t>(address.manufacturerId & 0x3F), address.deviceType, address.deviceId}] =
        std::clamp(count, fewestPreambles, hart::maximumPreambles);
}

std::optional<hart::Bytes> SerialTransport::exchange(const hart::Frame& request, std::chrono::milliseconds timeout) {
    std::size_t preambles = hart::maximumPreambles;
    if (request.address.isLong) {
        const auto& to = request.address;
        const auto known =
            preambles_.find({static_cast<std::uint8_t>(to.manufacturerId & 0x3F), to.deviceType, to.deviceId});
        if (known != preambles_.end()) {
            preambles = known->second;
        }
    }
    send(hart::encodeFrame(request, preambles));
    return collectReply(std::chrono::steady_clock::now() + timeout);
}

void SerialTransport::send(const hart::Bytes& bytes) {
    // What the line brought since the last reply (a late answer, noise) is no answer to this request.
    ::tcflush(port_.native_handle(), TCIFLUSH);
    incoming_.clear();
    keyCarrier(true);
    asio::error_code error;
    asio::write(port_, asio::buffer(bytes), error);
    if (error) {
        keyCarrier(false);
        fail("cannot send: " + reasonText(error));
    }
    // The carrier stays until the checksum has left.
    ::tcdrain(port_.native_handle());
    keyCarrier(false);
}

void SerialTransport::keyCarrier(bool on) {
    if (!hasModemLines_) {
        return;
    }
    int rts = TIOCM_RTS;
    // The modem lines have no interface but this variadic system call.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    if (::ioctl(port_.native_handle(), static_cast<unsigned long>(on ? TIOCMBIS : TIOCMBIC), &rts) == 0) {
        return;
    }
    if (errno == ENOTTY || errno == EINVAL) {
        hasModemLines_ = false;
        return;
    }
    fail("cannot key the modem with RTS: " + reasonText(std::error_code(errno, std::generic_category())));
}

std::optional<hart::Bytes> SerialTransport::collectReply(Deadline replyStarts) {
    const auto latest = replyStarts + longestFrame * characterTime;
    auto lastHeard = std::chrono::steady_clock::now();
    for (;;) {
        while (!incoming_.empty()) {
            const auto parsed = hart::parseFrame(incoming_, hart::Medium::serial);
            if (parsed.outcome == hart::ParseResult::Outcome::needMore) {
                break;
            }
            const auto taken = incoming_.begin() + static_cast<std::ptrdiff_t>(parsed.count);
            const auto delimiter = incoming_.begin() + static_cast<std::ptrdiff_t>(leadingPreambles(incoming_));
            const bool reply = parsed.outcome == hart::ParseResult::Outcome::frame
                                   ? parsed.frame.type == hart::FrameType::reply
                                   // A whole reply that does not parse (a bad checksum): the session tells why.
                                   : startsReply(incoming_) && taken > delimiter + 1;
            if (reply) {
                hart::Bytes frame(delimiter, taken);
                incoming_.erase(incoming_.begin(), taken);
                return frame;
            }
            incoming_.erase(incoming_.begin(), taken);
        }
        const auto deadline =
            incoming_.empty() ? replyStarts : std::max(replyStarts, std::min(lastHeard + replyGap, latest));
        if (!receive(deadline)) {
            if (!startsReply(incoming_)) {
                return std::nullopt;
            }
            // A reply that stopped halfway: as far as it came.
            hart::Bytes partial(incoming_.begin() + static_cast<std::ptrdiff_t>(leadingPreambles(incoming_)),
                                incoming_.end());
            incoming_.clear();
            return partial;
        }
        lastHeard = std::chrono::steady_clock::now();
    }
}

bool SerialTransport::receive(Deadline deadline) {
    std::array<std::uint8_t, 256> buffer{};
    std::optional<asio::error_code> result;
    std::size_t count = 0;
    port_.async_read_some(asio::buffer(buffer), [&](const asio::error_code& error, std::size_t received) {
        result = error;
        count = received;
    });
    io_.restart();
    io_.run_until(deadline);
    if (!result) {
        port_.cancel();
        io_.restart();
        io_.run();
        if (!result || *result == asio::error::operation_aborted) {
            return false;
        }
    }
    if (*result) {
        fail("cannot read from the port: " + reasonText(*result));
    }
    incoming_.insert(incoming_.end(), buffer.begin(), std::next(buffer.begin(), static_cast<std::ptrdiff_t>(count)));
    return true;
}

void SerialTransport::fail(const std::string& reason) const { throw LinkError(name_ + ": " + reason); }

}  // namespace devicelink
