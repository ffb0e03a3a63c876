/*
 * Tests how HART-IP messages are built, written and read back. `makeMessage` builds a message from
 * a type, an id, a sequence number and an optional body. `encodeMessage` writes it as an 8-byte
 * header followed by the body. `parseMessage` reads a byte stream and returns an outcome (message,
 * needMore or invalid), a byte count and either the message or a reason. `makeResponse` derives a
 * reply from a parsed request. The status and session-initiate helpers turn the header status and
 * the body into text and values.
 */
#include "hart/hart_ip.hpp"

#include <gtest/gtest.h>

#include "hart/frame.hpp"

namespace {

using hart::Bytes;
using hart::fromHex;
using hart::toHex;
namespace ip = hart::ip;

// Each case is checked both ways: the message must encode to the wire text, and the wire text must
// parse back to an equal message.
TEST(HartIp, MessagesOnTheWire) {
    struct Case {
        const char* what;
        ip::Message message;
        const char* wire;
    };
    // Worked example for the first case: the header 01 00 00 00 00 01 00 0D is version 1, type
    // request, id session initiate, status 0, sequence 00 01, and byte count 0x0D. The byte count
    // 13 is the 8 header bytes plus the 5 body bytes 01 00 00 EA 60, where 0xEA60 is 60000.
    const Case cases[] = {
        {"session initiate, primary master, 60 s",
         ip::makeMessage(ip::MessageType::request, ip::MessageId::sessionInitiate, 1,
                         ip::encodeSessionInitiate({true, 60000})),
         "01 00 00 00 00 01 00 0D 01 00 00 EA 60"},
        {"keep-alive", ip::makeMessage(ip::MessageType::request, ip::MessageId::keepAlive, 0x1234),
         "01 00 02 00 12 34 00 08"},
        {"session close", ip::makeMessage(ip::MessageType::request, ip::MessageId::sessionClose, 7),
         "01 00 01 00 00 07 00 08"},
        {"token-passing PDU with command 0",
         ip::makeMessage(ip::MessageType::request, ip::MessageId::tokenPassingPdu, 2, fromHex("02 80 00 00 82")),
         "01 00 03 00 00 02 00 0D 02 80 00 00 82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toHex(ip::encodeMessage(c.message)), c.wire);
        const auto parsed = ip::parseMessage(fromHex(c.wire));
        ASSERT_EQ(parsed.outcome, ip::ParseResult::Outcome::message);
        // On a message, count is the number of bytes consumed, so a caller can advance its stream
        // by exactly this much.
        EXPECT_EQ(parsed.count, fromHex(c.wire).size());
        EXPECT_EQ(parsed.message, c.message);
    }
}

TEST(HartIp, ResponseEchoesIdAndSequence) {
    const auto request = ip::makeMessage(ip::MessageType::request, ip::MessageId::sessionInitiate, 0xBEEF,
                                         ip::encodeSessionInitiate({false, 1000}));
    // The response takes the request's id and sequence number; makeResponse supplies only the
    // status and a new body. The expected wire shows type 01, status 08 and sequence BE EF.
    const auto response = ip::makeResponse(request, ip::Status::setToNearest, ip::encodeSessionInitiate({false, 5000}));
    EXPECT_EQ(toHex(ip::encodeMessage(response)), "01 01 00 08 BE EF 00 0D 00 00 00 13 88");
    EXPECT_TRUE(response.is(ip::MessageType::response, ip::MessageId::sessionInitiate));
    EXPECT_EQ(ip::decodeSessionInitiate(response.body), (ip::SessionInitiate{false, 5000}));
    EXPECT_EQ(ip::statusText(response.status), "inactivity close time set to the nearest allowed");
    // A status with no known text falls back to its number.
    EXPECT_EQ(ip::statusText(99), "status 99");
}

TEST(HartIp, ParserNeedsMoreOrRefusesTheHeader) {
    const auto wire = fromHex("01 00 03 00 00 02 00 0D 02 80 00 00 82");
    // For every prefix shorter than the message, count is the number of bytes still missing. Until
    // the 8-byte header is complete, that is measured against the header (have 3 gives 5). After
    // that, it is measured against the header's byte count (have 10 gives 13 - 10 = 3).
    for (std::size_t have = 0; have < wire.size(); ++have) {
        const auto parsed = ip::parseMessage(hart::ByteView(wire).first(have));
        EXPECT_EQ(parsed.outcome, ip::ParseResult::Outcome::needMore) << have;
        EXPECT_EQ(parsed.count, have < ip::headerSize ? ip::headerSize - have : wire.size() - have) << have;
    }
    // Two messages back to back in a stream: the first takes only its own bytes.
    auto two = wire;
    two.insert(two.end(), wire.begin(), wire.end());
    // The buffer holds 26 bytes, but only the first message's 13 are taken.
    EXPECT_EQ(ip::parseMessage(two).count, wire.size());

    struct Case {
        const char* wire;
        const char* reason;
    };
    // A full header is enough to be refused: a version outside 1 and 2, or a byte count below the
    // header's own 8 bytes.
    const Case cases[] = {
        {"03 00 02 00 00 01 00 08", "HART-IP version 3, expected 1 or 2"},
        {"00 00 02 00 00 01 00 08", "HART-IP version 0, expected 1 or 2"},
        {"01 00 02 00 00 01 00 07", "HART-IP byte count 7 is shorter than the header"},
    };
    for (const auto& c : cases) {
        const auto parsed = ip::parseMessage(fromHex(c.wire));
        EXPECT_EQ(parsed.outcome, ip::ParseResult::Outcome::invalid);
        EXPECT_EQ(parsed.reason, c.reason);
    }
}

TEST(HartIp, SessionInitiateBodyNeedsFiveBytes) {
    // Four bytes are too few for the flag byte plus a 4-byte time, so the result is nullopt.
    EXPECT_EQ(ip::decodeSessionInitiate(fromHex("01 00 00 EA")), std::nullopt);
    EXPECT_EQ(ip::decodeSessionInitiate(fromHex("01 00 00 EA 60")), (ip::SessionInitiate{true, 60000}));
    // A sixth, trailing byte is ignored, and the full 32-bit range of the time is kept.
    EXPECT_EQ(ip::decodeSessionInitiate(fromHex("00 FF FF FF FF 00")), (ip::SessionInitiate{false, 0xFFFFFFFF}));
}

TEST(HartIp, UnknownTypeAndIdAreKeptForTheServerToAnswer) {
    // The parser accepts a type and an id it does not know, keeping them as raw numbers instead of
    // refusing the message.
    const auto parsed = ip::parseMessage(fromHex("01 07 09 00 00 01 00 08"));
    ASSERT_EQ(parsed.outcome, ip::ParseResult::Outcome::message);
    EXPECT_EQ(parsed.message.type, 7);
    EXPECT_EQ(parsed.message.id, 9);
}

}  // namespace
