/*
 * Tests the HART frame codec: encoding frames to bytes, decoding a whole buffer, and incremental
 * parsing of a serial byte stream. `encodeFrame` turns a `Frame` into wire bytes, optionally
 * preceded by a number of 0xFF preambles for serial use. `decodeFrame` parses a complete buffer
 * and throws `FrameError` with a precise reason. `parseFrame` looks at a growing buffer and
 * reports a frame, a run of bytes to skip with its reason, or how many more bytes it needs. Other
 * tests cover response-code meanings for communication errors and matching a reply against its
 * request.
 */
#include "hart/frame.hpp"

#include <gtest/gtest.h>

#include "hart/status.hpp"

namespace {

using hart::Address;
using hart::Bytes;
using hart::Frame;
using hart::FrameType;
using hart::fromHex;
using hart::Medium;
using hart::ParseResult;
using hart::toHex;

// Builds a frame field by field. Data, response code and device status default to empty and zero,
// as a request has them.
Frame frame(FrameType type, Address address, std::uint8_t command, Bytes data = {}, std::uint8_t responseCode = 0,
            std::uint8_t deviceStatus = 0) {
    Frame f;
    f.type = type;
    f.address = address;
    f.command = command;
    f.data = std::move(data);
    f.responseCode = responseCode;
    f.deviceStatus = deviceStatus;
    return f;
}

// The long address used throughout. On the wire its first byte 0x2A gains the primary-master bit
// 0x80, giving 0xAA.
const Address device = Address::longForm(0x2A, 0x4D, 0x0A13EC);

Address burstAddress() {
    auto address = device;
    // The burst bit adds 0x40 to the first address byte, so the burst frame below carries 0xEA.
    address.burst = true;
    return address;
}

TEST(Frames, EncodeAndParseBothWays) {
    struct Case {
        const char* what;
        Frame frame;
        const char* wire;
    };
    // The last byte is the XOR of all bytes before it: for example 02 ^ 80 ^ 00 ^ 00 = 82, and 02
    // ^ 3F = 3D for short address 63 without the master bit.
    const Case cases[] = {
        {"command 0, short address 0, primary master", frame(FrameType::request, Address::shortForm(0), 0),
         "02 80 00 00 82"},
        {"short address 63, secondary master", frame(FrameType::request, Address::shortForm(63, false), 0),
         "02 3F 00 00 3D"},
        {"command 3, long address", frame(FrameType::request, device, 3), "82 AA 4D 0A 13 EC 03 00 93"},
        {"error-only reply", frame(FrameType::reply, Address::shortForm(0), 0, {}, 2, 0x00), "06 80 00 02 02 00 86"},
        {"reply to a secondary master",
         frame(FrameType::reply, Address::longForm(0x2A, 0x4D, 0x0A13EC, false), 144, {0x89, 0x00}),
         "86 2A 4D 0A 13 EC 90 04 00 00 89 00 09"},
        {"burst frame", frame(FrameType::burst, burstAddress(), 1, {0x20, 0x41, 0x48, 0x00, 0x00}),
         "81 EA 4D 0A 13 EC 01 07 00 00 20 41 48 00 00 FC"},
    };
    // Each case is checked four ways: encode and decode bare, as over IP, and with five preambles,
    // as over serial.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toHex(hart::encodeFrame(c.frame)), c.wire);
        EXPECT_EQ(hart::decodeFrame(fromHex(c.wire), Medium::ip), c.frame);
        const auto serial = hart::encodeFrame(c.frame, 5);
        EXPECT_EQ(toHex(serial), "FF FF FF FF FF " + std::string(c.wire));
        EXPECT_EQ(hart::decodeFrame(serial, Medium::serial), c.frame);
    }
}

TEST(Frames, RefusesAFrameThatCannotBeSent) {
    // A short address above 63, a first long-address byte using the two bits kept for master and
    // burst, or a device id wider than 24 bits cannot be encoded.
    EXPECT_THROW(hart::encodeFrame(frame(FrameType::request, Address::shortForm(64), 0)), std::invalid_argument);
    EXPECT_THROW(hart::encodeFrame(frame(FrameType::request, Address::longForm(0x40, 1, 1), 0)), std::invalid_argument);
    EXPECT_THROW(hart::encodeFrame(frame(FrameType::request, Address::longForm(1, 1, 0x1000000), 0)),
                 std::invalid_argument);
    // The byte count is one byte. A request may carry 255 data bytes, but a reply's 254 plus its
    // two status bytes make 256.
    EXPECT_NO_THROW(hart::encodeFrame(frame(FrameType::request, device, 0, Bytes(255))));
    EXPECT_THROW(hart::encodeFrame(frame(FrameType::request, device, 0, Bytes(256))), std::invalid_argument);
    EXPECT_THROW(hart::encodeFrame(frame(FrameType::reply, device, 0, Bytes(254))), std::invalid_argument);
}

// Feeds `stream` the way a serial reader would: whatever has arrived, in
// chunks of `chunk` bytes; collects frames and the reasons for dropped bytes.
struct Drained {
    std::vector<Frame> frames;
    std::vector<std::string> skipped;
};

// `needMore` reports how many bytes are missing, and the next chunk is appended. Any other outcome
// reports how many buffer bytes it used up, and exactly those are erased before parsing again. The
// loop ends when more bytes are needed but the stream is exhausted.
Drained drain(const Bytes& stream, std::size_t chunk) {
    Drained out;
    Bytes buffer;
    std::size_t fed = 0;
    while (true) {
        const auto result = hart::parseFrame(buffer, Medium::serial);
        if (result.outcome == ParseResult::Outcome::needMore) {
            EXPECT_GT(result.count, 0u);
            if (fed == stream.size()) {
                break;
            }
            const auto take = std::min(chunk, stream.size() - fed);
            buffer.insert(buffer.end(), stream.begin() + static_cast<std::ptrdiff_t>(fed),
                          stream.begin() + static_cast<std::ptrdiff_t>(fed + take));
            fed += take;
            continue;
        }
        EXPECT_GT(result.count, 0u);
        EXPECT_LE(result.count, buffer.size());
        if (result.outcome == ParseResult::Outcome::frame) {
            out.frames.push_back(result.frame);
        } else {
            out.skipped.push_back(result.reason);
        }
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(result.count));
    }
    return out;
}

TEST(FrameParser, FindsFramesBehindNoiseInAStream) {
    const auto reply = hart::encodeFrame(frame(FrameType::reply, device, 3, {1, 2, 3}), 5);
    Bytes stream = fromHex("00 13 FF 7E FF FF 55");  // noise, a lone preamble, preambles before no delimiter
    stream.insert(stream.end(), reply.begin(), reply.end());
    auto corrupt = reply;
    // Flipping the lowest bit of the checksum leaves the framing intact, so the parser must reject
    // this copy only by its checksum.
    corrupt.back() ^= 0x01;
    stream.insert(stream.end(), corrupt.begin(), corrupt.end());
    stream.insert(stream.end(), reply.begin(), reply.end());
    // Byte-at-a-time, small chunks and the whole stream must all yield the same two frames. How
    // the noise is split into skip reasons depends on what has arrived, so the full list is
    // checked only when everything arrives at once.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, stream.size()}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        const auto drained = drain(stream, chunk);
        ASSERT_EQ(drained.frames.size(), 2u);
        EXPECT_EQ(drained.frames[0].data, (Bytes{1, 2, 3}));
        EXPECT_EQ(drained.frames[1], drained.frames[0]);
        const auto checksumError =
            "checksum 0x" + toHex(Bytes{corrupt.back()}) + ", computed 0x" + toHex(Bytes{reply.back()});
        EXPECT_EQ(drained.skipped.back(), checksumError);
        if (chunk == stream.size()) {
            EXPECT_EQ(drained.skipped,
                      (std::vector<std::string>{"2 bytes before the preambles", "one preamble is no start of a message",
                                                "1 byte before the preambles",
                                                "0x55 after the preambles is no delimiter", checksumError}));
        }
    }
}

TEST(FrameParser, SaysHowManyBytesItStillNeeds) {
    // Two preambles, a long-address reply and three data bytes make 16 bytes.
    const auto wire = hart::encodeFrame(frame(FrameType::reply, device, 3, {1, 2, 3}), 2);
    // Preambles, delimiter, five address bytes, command, byte count, two status bytes, three data, checksum.
    ASSERT_EQ(wire.size(), 16u);
    // With 0 bytes, two preambles and a delimiter (3) are missing. With 3, five address bytes,
    // command and count (7). With 8, command and count (2). With 10, the count of 5 (two status
    // bytes, three data) plus the checksum (6).
    const std::pair<std::size_t, std::size_t> expected[] = {
        {0, 3}, {1, 2}, {2, 1}, {3, 7}, {8, 2}, {10, 6}, {15, 1},
    };
    for (const auto& [have, missing] : expected) {
        const auto result = hart::parseFrame(hart::ByteView(wire).first(have), Medium::serial);
        EXPECT_EQ(result.outcome, ParseResult::Outcome::needMore) << have;
        EXPECT_EQ(result.count, missing) << have;
    }
    try {
        // 12 of the 16 bytes leave 4 missing.
        hart::decodeFrame(hart::ByteView(wire).first(12), Medium::serial);
        ADD_FAILURE();
    } catch (const hart::FrameError& error) {
        EXPECT_STREQ(error.what(), "frame ends early: 4 more bytes needed at least");
    }
}

TEST(FrameParser, OneFrameOrAPreciseReason) {
    struct Case {
        const char* wire;
        Medium medium;
        const char* reason;
    };
    // Over IP no preambles are allowed, so a leading 0xFF is read as a bad delimiter. Over serial,
    // one preamble is too few and any byte before the preambles is skipped.
    const Case cases[] = {
        {"82 AA 4D 0A 13 EC 03 00 3C", Medium::ip, "checksum 0x3C, computed 0x93"},
        {"82 AA 4D 0A 13 EC 03 00 93 00", Medium::ip, "1 byte after the checksum"},
        {"FF FF 82 AA 4D 0A 13 EC 03 00 93", Medium::ip, "0xFF is no delimiter"},
        {"42 80 00 00 C2", Medium::ip, "0x42 is no delimiter"},  // expansion bytes
        {"0A 80 00 00 8A", Medium::ip, "0x0A is no delimiter"},  // another physical layer
        {"03 80 00 00 83", Medium::ip, "0x03 is no delimiter"},  // no frame type
        {"06 80 00 01 00 87", Medium::ip, "byte count 1 of a device frame leaves no room for the two status bytes"},
        {"FF 02 80 00 00 82", Medium::serial, "one preamble is no start of a message"},
        {"00 FF FF 02 80 00 00 82", Medium::serial, "1 byte before the preambles"},
    };
    for (const auto& c : cases) {
        try {
            hart::decodeFrame(fromHex(c.wire), c.medium);
            ADD_FAILURE() << c.wire << " parsed";
        } catch (const hart::FrameError& error) {
            EXPECT_EQ(error.what(), std::string(c.reason)) << c.wire;
        }
    }
}

TEST(FrameParser, CommunicationErrorRepliesCarryTheirBits) {
    for (const auto& bit : hart::communicationErrorBits) {
        // Each table bit is combined with the communication-error flag, sent through a reply, and
        // must come back as an error with that bit's text.
        const auto code = static_cast<std::uint8_t>(hart::communicationErrorFlag | bit.bit);
        const auto parsed = hart::decodeFrame(
            hart::encodeFrame(frame(FrameType::reply, Address::shortForm(0), 0, {}, code, 0)), Medium::ip);
        EXPECT_TRUE(hart::isCommunicationError(parsed.responseCode));
        EXPECT_EQ(hart::responseMeaning(parsed.responseCode, {}),
                  (hart::ResponseMeaning{hart::ResponseClass::error, "communication error: " + std::string(bit.text)}));
    }
    // 0xC8 sets two named bits, listed together. 0x81 sets a bit the table has no text for, so it
    // is reported by its value.
    EXPECT_EQ(hart::responseMeaning(0xC8, {}).text,
              "communication error: vertical parity error, longitudinal parity error");
    EXPECT_EQ(hart::responseMeaning(0x81, {}).text, "communication error: bit 0x01");
}

TEST(FrameParser, ReplyMustAnswerTheRequest) {
    const auto request = frame(FrameType::request, device, 3);
    auto reply = frame(FrameType::reply, device, 3);
    EXPECT_EQ(hart::replyMismatch(request, reply), std::nullopt);
    // The burst bit is ignored when matching, while the address, the master bit and the command
    // must all equal the request's.
    reply.address.burst = true;
    EXPECT_EQ(hart::replyMismatch(request, reply), std::nullopt) << "a device in burst mode flags its replies";
    reply.address = Address::longForm(0x2A, 0x4D, 0x0A13ED);
    EXPECT_EQ(hart::replyMismatch(request, reply), "reply address 2A:4D:0A13ED primary, expected 2A:4D:0A13EC primary");
    reply.address = Address::longForm(0x2A, 0x4D, 0x0A13EC, false);
    EXPECT_EQ(hart::replyMismatch(request, reply),
              "reply address 2A:4D:0A13EC secondary, expected 2A:4D:0A13EC primary");
    reply.address = device;
    reply.command = 1;
    EXPECT_EQ(hart::replyMismatch(request, reply), "reply to command 1, expected command 3");
    // Type numbers are printed as in the delimiter: 2 for a request, 6 for a reply.
    EXPECT_EQ(hart::replyMismatch(request, request), "a frame of type 2 where a reply (6) was expected");
}

}  // namespace
