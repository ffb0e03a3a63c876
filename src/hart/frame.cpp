/*
 * Encodes and decodes HART frames. encodeFrame writes the preambles, delimiter, address, command,
 * byte count, the two status bytes of device frames, the data and an XOR checksum. parseFrame
 * reads one frame from the head of a buffer and reports how many bytes it used, how many more it
 * needs, or how many to skip and why; on IP the delimiter must come first, while on other media
 * noise and preambles are passed over. decodeFrame demands a buffer holding exactly one frame, and
 * replyMismatch checks a reply against its request.
 */
#include "hart/frame.hpp"

#include "hart/types.hpp"

namespace hart {
namespace {

constexpr std::uint8_t longAddressBit = 0x80;
constexpr std::uint8_t masterBit = 0x80;
constexpr std::uint8_t burstBit = 0x40;
// These are the six low bits of the first address byte: the polling address of a short address, or
// the manufacturer id of a long one.
constexpr std::uint8_t pollingMask = 0x3F;
constexpr std::size_t longAddressSize = 5;
constexpr std::uint32_t deviceIdMax = 0xFFFFFF;

std::string hexByte(std::uint8_t value) { return hexNumber(value, 2); }

bool isFrameType(std::uint8_t bits) {
    return bits == static_cast<std::uint8_t>(FrameType::burst) ||
           bits == static_cast<std::uint8_t>(FrameType::request) || bits == static_cast<std::uint8_t>(FrameType::reply);
}

// Long or short address, no expansion bytes, asynchronous physical layer, a known frame type.
bool isDelimiter(std::uint8_t byte) { return (byte & 0x78) == 0 && isFrameType(byte & 0x07); }

// A short address takes one byte; a long one takes five: the first byte, the device type and three
// bytes of device id.
std::size_t addressSize(std::uint8_t delimiter) { return (delimiter & longAddressBit) != 0 ? longAddressSize : 1; }

}  // namespace

Address Address::shortForm(std::uint8_t pollingAddress, bool primaryMaster) {
    Address address;
    address.primaryMaster = primaryMaster;
    address.pollingAddress = pollingAddress;
    return address;
}

Address Address::longForm(std::uint8_t manufacturerId, std::uint8_t deviceType, std::uint32_t deviceId,
                          bool primaryMaster) {
    Address address;
    address.isLong = true;
    address.primaryMaster = primaryMaster;
    address.manufacturerId = manufacturerId;
    address.deviceType = deviceType;
    address.deviceId = deviceId;
    return address;
}

Address Address::broadcast(bool primaryMaster) { return longForm(0, 0, 0, primaryMaster); }

std::string describe(const Address& address) {
    if (!address.isLong) {
        return "poll " + std::to_string(address.pollingAddress);
    }
    return hexDigits(address.manufacturerId, 2) + ":" + hexDigits(address.deviceType, 2) + ":" +
           hexDigits(address.deviceId, 6);
}

// XOR of every byte from the delimiter through the data, so a frame's bytes, checksum included,
// XOR to zero.
std::uint8_t checksum(ByteView fromDelimiter) {
    std::uint8_t sum = 0;
    for (const auto byte : fromDelimiter) {
        sum ^= byte;
    }
    return sum;
}

Bytes encodeFrame(const Frame& frame, std::size_t preambles) {
    const auto& address = frame.address;
    // All checks run before anything is written, so an invalid frame throws std::invalid_argument
    // and produces no bytes.
    if (!address.isLong && address.pollingAddress > pollingMask) {
        throw std::invalid_argument("polling address " + std::to_string(address.pollingAddress) + " is above 63");
    }
    if (address.isLong && address.manufacturerId > pollingMask) {
        throw std::invalid_argument("manufacturer id " + hexByte(address.manufacturerId) +
                                    " has more than the 6 bits a long address carries");
    }
    if (address.isLong && address.deviceId > deviceIdMax) {
        throw std::invalid_argument("device id " + std::to_string(address.deviceId) + " is above 24 bits");
    }
    if (frame.byteCount() > 0xFF) {
        throw std::invalid_argument(std::to_string(frame.data.size()) + " data bytes do not fit one frame");
    }
    Bytes bytes(preambles, preamble);
    // `start` marks the delimiter, where the checksum begins; the preambles are not part of the
    // checksum.
    const auto start = bytes.size();
    bytes.push_back(
        static_cast<std::uint8_t>((address.isLong ? longAddressBit : 0) | static_cast<std::uint8_t>(frame.type)));
    const auto first =
        static_cast<std::uint8_t>((address.primaryMaster ? masterBit : 0) | (address.burst ? burstBit : 0));
    if (address.isLong) {
        bytes.push_back(first | address.manufacturerId);
        bytes.push_back(address.deviceType);
        // Makes room for three bytes and writes the 24-bit device id into them.
        bytes.resize(bytes.size() + 3);
        putUnsigned(std::span(bytes).last(3), address.deviceId);
    } else {
        bytes.push_back(first | address.pollingAddress);
    }
    bytes.push_back(frame.command);
    // Fits in one byte, because byteCount() was checked against 0xFF above.
    bytes.push_back(static_cast<std::uint8_t>(frame.byteCount()));
    if (frame.fromDevice()) {
        bytes.push_back(frame.responseCode);
        bytes.push_back(frame.deviceStatus);
    }
    bytes.insert(bytes.end(), frame.data.begin(), frame.data.end());
    bytes.push_back(checksum(ByteView(bytes).subspan(start)));
    return bytes;
}

namespace {

ParseResult needMore(std::size_t count) {
    ParseResult result;
    result.outcome = ParseResult::Outcome::needMore;
    result.count = count;
    return result;
}

ParseResult skip(std::size_t count, std::string reason) {
    ParseResult result;
    result.outcome = ParseResult::Outcome::skip;
    result.count = count;
    result.reason = std::move(reason);
    return result;
}

// The frame from its delimiter at `at`, which the caller has checked.
ParseResult parseFrom(ByteView bytes, std::size_t at) {
    const auto delimiter = bytes[at];
    // The header is the delimiter, address, command and byte count: 4 bytes for a short address, 8
    // for a long one.
    const auto headerEnd = at + 1 + addressSize(delimiter) + 2;  // address, command, byte count
    if (bytes.size() < headerEnd) {
        // The header is needed to read the byte count; for example, a long-address frame at 0 with
        // 5 bytes in hand asks for 3 more.
        return needMore(headerEnd - bytes.size());
    }
    const std::size_t byteCount = bytes[headerEnd - 1];
    // The frame ends after its header, data and one checksum byte; for example, a short address at
    // 0 with byte count 2 ends at 4+2+1 = 7.
    const auto end = headerEnd + byteCount + 1;
    if (bytes.size() < end) {
        return needMore(end - bytes.size());
    }
    const auto computed = checksum(bytes.subspan(at, end - 1 - at));
    if (computed != bytes[end - 1]) {
        // A bad checksum skips the whole frame through its checksum byte, so parsing resumes right
        // after it.
        return skip(end, "checksum " + hexByte(bytes[end - 1]) + ", computed " + hexByte(computed));
    }
    Frame frame;
    frame.type = static_cast<FrameType>(delimiter & 0x07);
    auto& address = frame.address;
    const auto first = bytes[at + 1];
    address.isLong = (delimiter & longAddressBit) != 0;
    address.primaryMaster = (first & masterBit) != 0;
    address.burst = (first & burstBit) != 0;
    if (address.isLong) {
        address.manufacturerId = first & pollingMask;
        address.deviceType = bytes[at + 2];
        address.deviceId = getUnsigned(bytes.subspan(at + 3, 3));
    } else {
        address.pollingAddress = first & pollingMask;
    }
    frame.command = bytes[headerEnd - 2];
    auto data = bytes.subspan(headerEnd, byteCount);
    if (frame.fromDevice()) {
        // A device frame's byte count includes the response code and device status, so a count
        // below two cannot hold them.
        if (byteCount < statusSize) {
            return skip(end, "byte count " + std::to_string(byteCount) +
                                 " of a device frame leaves no room for the two status bytes");
        }
        frame.responseCode = data[0];
        frame.deviceStatus = data[1];
        data = data.subspan(statusSize);
    }
    frame.data.assign(data.begin(), data.end());
    ParseResult result;
    result.outcome = ParseResult::Outcome::frame;
    result.count = end;
    result.frame = std::move(frame);
    return result;
}

}  // namespace

ParseResult parseFrame(ByteView bytes, Medium medium) {
    if (medium == Medium::ip) {
        if (bytes.empty()) {
            // On IP no preambles are used: the first byte must be a delimiter, and a wrong byte is
            // skipped alone.
            return needMore(1);
        }
        if (!isDelimiter(bytes[0])) {
            return skip(1, hexByte(bytes[0]) + " is no delimiter");
        }
        return parseFrom(bytes, 0);
    }
    std::size_t noise = 0;
    // The bytes before the first preamble are skipped alone, so the next call starts at a
    // preamble.
    while (noise < bytes.size() && bytes[noise] != preamble) {
        ++noise;
    }
    if (noise > 0) {
        return skip(noise, std::to_string(noise) + " byte" + (noise == 1 ? "" : "s") + " before the preambles");
    }
    std::size_t preambles = 0;
    while (preambles < bytes.size() && bytes[preambles] == preamble) {
        ++preambles;
    }
    if (preambles == bytes.size()) {
        // When only preambles are in hand, fewer than minimumPreambles asks for the missing ones
        // plus the delimiter; otherwise it asks for the delimiter alone.
        return needMore(preambles < minimumPreambles ? minimumPreambles - preambles + 1 : 1);
    }
    if (preambles < minimumPreambles) {
        return skip(preambles, "one preamble is no start of a message");
    }
    if (!isDelimiter(bytes[preambles])) {
        // A non-delimiter after enough preambles is skipped together with them.
        return skip(preambles + 1, hexByte(bytes[preambles]) + " after the preambles is no delimiter");
    }
    return parseFrom(bytes, preambles);
}

Frame decodeFrame(ByteView bytes, Medium medium) {
    auto result = parseFrame(bytes, medium);
    switch (result.outcome) {
        case ParseResult::Outcome::needMore:
            throw FrameError("frame ends early: " + std::to_string(result.count) + " more byte" +
                             (result.count == 1 ? "" : "s") + " needed at least");
        case ParseResult::Outcome::skip:
            throw FrameError(result.reason);
        case ParseResult::Outcome::frame:
            break;
    }
    // decodeFrame takes a buffer of exactly one frame, so trailing bytes throw even when the frame
    // itself is good.
    if (result.count != bytes.size()) {
        const auto extra = bytes.size() - result.count;
        throw FrameError(std::to_string(extra) + " byte" + (extra == 1 ? "" : "s") + " after the checksum");
    }
    return std::move(result.frame);
}

std::optional<std::string> replyMismatch(const Frame& request, const Frame& reply) {
    if (reply.type != FrameType::reply) {
        return "a frame of type " + std::to_string(static_cast<int>(reply.type)) + " where a reply (6) was expected";
    }
    auto replyAddress = reply.address;
    replyAddress.burst = request.address.burst;  // a device in burst mode flags its replies too
    // Any remaining difference between the addresses fails the check, and the message gives both
    // addresses with their master kinds.
    if (replyAddress != request.address) {
        const auto master = [](const Address& a) { return a.primaryMaster ? " primary" : " secondary"; };
        return "reply address " + describe(reply.address) + master(reply.address) + ", expected " +
               describe(request.address) + master(request.address);
    }
    if (reply.command != request.command) {
        return "reply to command " + std::to_string(reply.command) + ", expected command " +
               std::to_string(request.command);
    }
    // nullopt means the reply matches the request in type, address and command; the response code
    // and status are not looked at here.
    return std::nullopt;
}

}  // namespace hart
