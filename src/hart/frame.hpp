// HART frames: building and parsing requests, replies and burst frames.
//
//   [preambles] delimiter address command byte_count [status status] data checksum
//
// The parser is handed the bytes seen so far and answers with a whole frame,
// how many bytes it still needs at least, or how many bytes at the front are
// no frame and must be dropped, so a serial line, a TCP stream, a datagram and
// a fuzzer drive the same code.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "hart/bytes.hpp"

namespace hart {

// Bits 2-0 of the delimiter.
enum class FrameType : std::uint8_t { burst = 1, request = 2, reply = 6 };

inline constexpr std::uint8_t preamble = 0xFF;
inline constexpr std::size_t minimumPreambles = 2;  // the start of a message on the serial line
inline constexpr std::size_t maximumPreambles = 20;
inline constexpr std::size_t statusSize = 2;  // response code and device status open every device frame

struct Address {
    bool isLong = false;
    bool primaryMaster = true;
    bool burst = false;               // set by a device in burst mode
    std::uint8_t pollingAddress = 0;  // short form: 0 to 63
    std::uint8_t manufacturerId = 0;  // long form: only the low 6 bits travel
    std::uint8_t deviceType = 0;      // long form
    std::uint32_t deviceId = 0;       // long form: 24 bits

    static Address shortForm(std::uint8_t pollingAddress, bool primaryMaster = true);
    static Address longForm(std::uint8_t manufacturerId, std::uint8_t deviceType, std::uint32_t deviceId,
                            bool primaryMaster = true);
    // The address of every device, used with command 11.
    static Address broadcast(bool primaryMaster = true);

    friend bool operator==(const Address&, const Address&) = default;
};

// "poll 3" or "26:4D:0A13EC" (manufacturer bits, device type, device id in hexadecimal).
std::string describe(const Address& address);

struct Frame {
    FrameType type = FrameType::request;
    Address address;
    std::uint8_t command = 0;
    std::uint8_t responseCode = 0;  // device frames only
    std::uint8_t deviceStatus = 0;  // device frames only
    Bytes data;

    [[nodiscard]] bool fromDevice() const { return type != FrameType::request; }
    // The byte count on the wire: status and data.
    [[nodiscard]] std::size_t byteCount() const { return data.size() + (fromDevice() ? statusSize : 0); }
    friend bool operator==(const Frame&, const Frame&) = default;
};

// Builds the frame's bytes after `preambles` preambles (none for HART-IP).
// Throws std::invalid_argument for a frame that cannot be sent: a polling
// address above 63, a device id above 24 bits, a manufacturer id above 6 bits,
// more data than a byte count holds.
Bytes encodeFrame(const Frame& frame, std::size_t preambles = 0);

// XOR of every byte from the delimiter through the last data byte.
std::uint8_t checksum(ByteView fromDelimiter);

// Where a frame's bytes come from: the serial line puts preambles before the
// delimiter; HART-IP carries the frame from the delimiter on.
enum class Medium : std::uint8_t { serial, ip };

struct ParseResult {
    enum class Outcome : std::uint8_t { frame, needMore, skip };
    Outcome outcome = Outcome::needMore;
    // frame: the bytes the frame took, preambles included; needMore: at least
    // this many more bytes; skip: the bytes at the front to drop.
    std::size_t count = 0;
    Frame frame;         // outcome frame
    std::string reason;  // outcome skip: why those bytes are no frame
};

ParseResult parseFrame(ByteView bytes, Medium medium);

// A frame that does not parse, or more or less than one frame.
class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exactly one whole frame; throws FrameError with the reason otherwise.
Frame decodeFrame(ByteView bytes, Medium medium);

// Why `reply` is not the answer to `request` (wrong frame type, address or
// command), naming both values; nothing when it is.
std::optional<std::string> replyMismatch(const Frame& request, const Frame& reply);

}  // namespace hart
