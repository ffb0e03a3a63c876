/*
 * Tests the parts of HART-IP tied to the secure version: headers carrying version 2, direct PDU
 * bodies and audit log bodies. Each encode function writes a struct as bytes, and its decode
 * function reads the bytes back into an equal struct. A body that does not hold what its own
 * counts say makes decoding throw `ip::MessageError` with a reason naming a zero-based byte
 * offset. A struct that cannot be written makes encoding throw `std::invalid_argument`.
 * `sampleRecord` gives the audit tests one record with every field set, so a shifted field shows
 * up in the bytes.
 */
#include "hart/hart_ip_v2.hpp"

#include <gtest/gtest.h>

#include "hart/hart_ip.hpp"

namespace {

using hart::Bytes;
using hart::fromHex;
using hart::toHex;
namespace ip = hart::ip;

TEST(HartIpV2, VersionTwoHeaderTravelsAndIsEchoed) {
    // Passing secureVersion writes 02 as the first header byte. The rest of the header is the same
    // as for version 1.
    const auto initiate = ip::makeMessage(ip::MessageType::request, ip::MessageId::sessionInitiate, 1,
                                          ip::encodeSessionInitiate({true, 60000}), ip::secureVersion);
    const auto wire = ip::encodeMessage(initiate);
    EXPECT_EQ(toHex(wire), "02 00 00 00 00 01 00 0D 01 00 00 EA 60");
    const auto parsed = ip::parseMessage(wire);
    ASSERT_EQ(parsed.outcome, ip::ParseResult::Outcome::message);
    EXPECT_EQ(parsed.message, initiate);
    // The refusal echoes the request's version as well as its id and sequence; it carries no body,
    // so the byte count is 8.
    const auto refused = ip::makeResponse(parsed.message, ip::Status::securityNotInitialized);
    EXPECT_EQ(toHex(ip::encodeMessage(refused)), "02 01 00 09 00 01 00 08");
    EXPECT_EQ(ip::statusText(refused.status), "security not initialized");
    EXPECT_EQ(ip::statusText(14), "version not supported");
}

TEST(HartIpV2, DirectPduOnTheWire) {
    // A request is two status bytes followed by commands, each a number and its data. Command 48
    // here carries no data.
    const ip::DirectPduRequest request{0, 0, {{48, {}}, {6, fromHex("05")}}};
    // Trace: status 00 00, then 00 30 (command 48) with byte count 00, then 00 06 (command 6) with
    // byte count 01 and the data byte 05.
    const auto requestWire = "00 00 00 30 00 00 06 01 05";
    EXPECT_EQ(toHex(ip::encodeDirectPduRequest(request)), requestWire);
    EXPECT_EQ(ip::decodeDirectPduRequest(fromHex(requestWire)), request);

    // A response command adds a response code ahead of its data.
    const ip::DirectPduResponse response{0x40, 0x02, {{48, 0, fromHex("01 02")}, {6, 7, {}}}};
    // Command 48's byte count 03 covers the response code 00 plus the data 01 02. Command 6's byte
    // count 01 covers only its response code 07.
    const auto responseWire = "40 02 00 30 03 00 01 02 00 06 01 07";
    EXPECT_EQ(toHex(ip::encodeDirectPduResponse(response)), responseWire);
    EXPECT_EQ(ip::decodeDirectPduResponse(fromHex(responseWire)), response);

    // Only the two status bytes: a message without commands is a message.
    EXPECT_TRUE(ip::decodeDirectPduRequest(fromHex("00 00")).commands.empty());
}

TEST(HartIpV2, DirectPduBodiesThatDoNotHoldWhatTheySay) {
    struct Case {
        bool response;
        const char* wire;
        const char* reason;
    };
    // Offsets in the reasons are zero-based. "left" counts the bytes remaining from that offset:
    // in 00 00 00 30 03 01 02 the data starts at byte 5, and only 2 of the 3 bytes it announces
    // follow.
    const Case cases[] = {
        {false, "00", "direct PDU request: the extended status at byte 1 needs 1 bytes, 0 left"},
        {false, "00 00 00", "direct PDU request: a command number at byte 2 needs 2 bytes, 1 left"},
        {false, "00 00 00 30", "direct PDU request: the byte count of command 48 at byte 4 needs 1 bytes, 0 left"},
        {false, "00 00 00 30 03 01 02", "direct PDU request: the data of command 48 at byte 5 needs 3 bytes, 2 left"},
        {true, "00 00 00 30 00",
         "direct PDU response: the byte count of command 48 is 0, without room for a "
         "response code"},
        {true, "00 00 00 30 02 00", "direct PDU response: the data of command 48 at byte 6 needs 1 bytes, 0 left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        try {
            if (c.response) {
                static_cast<void>(ip::decodeDirectPduResponse(fromHex(c.wire)));
            } else {
                static_cast<void>(ip::decodeDirectPduRequest(fromHex(c.wire)));
            }
            ADD_FAILURE() << "taken";
        } catch (const ip::MessageError& error) {
            EXPECT_STREQ(error.what(), c.reason);
        }
    }
}

TEST(HartIpV2, DirectPduSizeLimits) {
    // 2 status bytes + 4 commands of 3 + 255 bytes = 1034: the largest body there is.
    ip::DirectPduRequest largest;
    largest.commands.assign(4, {9, Bytes(255, 0xAA)});
    EXPECT_EQ(ip::encodeDirectPduRequest(largest).size(), ip::largestDirectPduBody);
    auto tooLarge = largest;
    // A fifth command is refused even when it is empty: the limit is on the number of commands as
    // well as on the byte total.
    tooLarge.commands.push_back({0, {}});
    EXPECT_THROW(static_cast<void>(ip::encodeDirectPduRequest(tooLarge)), std::invalid_argument);
    // 256 data bytes cannot be written, since a command's byte count is a single byte (at most
    // 255).
    EXPECT_THROW(static_cast<void>(ip::encodeDirectPduRequest({0, 0, {{9, Bytes(256)}}})), std::invalid_argument);
    // A response's byte count also counts the response code.
    EXPECT_THROW(static_cast<void>(ip::encodeDirectPduResponse({0, 0, {{9, 0, Bytes(255)}}})), std::invalid_argument);
    auto overlong = ip::encodeDirectPduRequest(largest);
    // The three appended bytes form a well-formed empty command 0. Decoding still refuses the body
    // as a fifth command beyond the largest body. Decoding reports MessageError, where encoding
    // threw invalid_argument.
    overlong.insert(overlong.end(), {0, 0, 0});
    EXPECT_THROW(static_cast<void>(ip::decodeDirectPduRequest(overlong)), ip::MessageError);
}

// Every field gets a value of its own. Fields of the record left unset here stay at their defaults
// and are written as zeros in the expected bytes.
ip::AuditRecord sampleRecord() {
    ip::AuditRecord record;
    record.clientIpv4 = {127, 0, 0, 1};
    // The last byte of the 16-byte IPv6 address appears as 00 .. 00 01 in the record's wire.
    record.clientIpv6[15] = 1;
    record.clientPort = 50000;
    record.serverPort = 5094;
    record.connectTime = 0x0000000065000000;
    record.disconnectTime = 0x0000000065000010;
    // Session status is a bit set; these two flags are written as the 2-byte value 00 09.
    record.sessionStatus = ip::writesOccurred | ip::sessionTimedOut;
    record.changesAtStart = 3;
    record.changesAtEnd = 5;
    record.publishMessages = 0;
    record.requestMessages = 12;
    record.responseMessages = 11;
    return record;
}

TEST(HartIpV2, AuditLogOnTheWire) {
    EXPECT_EQ(toHex(ip::encodeAuditLogRequest({2, 10})), "02 0A");
    EXPECT_EQ(ip::decodeAuditLogRequest(fromHex("02 0A")), (ip::AuditLogRequest{2, 10}));
    // An audit log request takes exactly two bytes; one byte is refused.
    EXPECT_THROW(static_cast<void>(ip::decodeAuditLogRequest(fromHex("02"))), ip::MessageError);

    const ip::AuditLog log{1, 0x1122334455667788, 0x10, ip::insecureServer, {sampleRecord()}};
    const auto wire = ip::encodeAuditLog(log);
    // 22 header bytes, ending in the two-byte record size 00 3A, which is 58 and equal to
    // auditRecordSize.
    const std::string header = "01 01 11 22 33 44 55 66 77 88 00 00 00 00 00 00 00 10 00 04 00 3A";
    // Record layout: IPv4 (4 bytes), IPv6 (16), client port C3 50 = 50000, server port 13 E6 =
    // 5094, two 8-byte times, three 2-byte fields (status, changes at start, changes at end), then
    // three 4-byte message counts. Together that is 58 bytes.
    const std::string record =
        " 7F 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 C3 50 13 E6"
        " 00 00 00 00 65 00 00 00 00 00 00 00 65 00 00 10 00 09 00 03 00 05"
        " 00 00 00 00 00 00 00 0C 00 00 00 0B";
    EXPECT_EQ(toHex(wire), header + record);
    EXPECT_EQ(wire.size(), 22 + ip::auditRecordSize);
    EXPECT_EQ(ip::decodeAuditLog(wire), log);
}

TEST(HartIpV2, AuditLogRecordSizes) {
    const ip::AuditLog log{0, 1, 2, 0, {sampleRecord(), sampleRecord()}};
    auto wire = ip::encodeAuditLog(log);
    // A larger record size from a newer server: the bytes beyond a record are skipped.
    auto wider = Bytes(wire.begin(), wire.begin() + 22);
    // Byte 21 is the low byte of the header's record size. Raising it to 60 tells the decoder to
    // step 60 bytes per record, reading the 58 it knows and skipping the two 0xEE bytes.
    wider[21] = ip::auditRecordSize + 2;
    for (std::size_t index = 0; index < 2; ++index) {
        const auto start = wire.begin() + 22 + static_cast<std::ptrdiff_t>(index * ip::auditRecordSize);
        wider.insert(wider.end(), start, start + static_cast<std::ptrdiff_t>(ip::auditRecordSize));
        wider.insert(wider.end(), {0xEE, 0xEE});
    }
    EXPECT_EQ(ip::decodeAuditLog(wider), log);

    struct Case {
        const char* what;
        Bytes wire;
        const char* reason;
    };
    auto narrower = wire;
    // A declared record size of 57 is refused before any record is read, since a record needs 58.
    narrower[21] = ip::auditRecordSize - 1;
    auto cut = wire;
    // Dropping the final byte leaves 137 bytes. The second record (index 1) starts at 22 + 58 = 80
    // and finds only 57 of its 58 bytes.
    cut.pop_back();
    auto longer = wire;
    // One trailing byte beyond the counted records is refused, not ignored; only padding inside a
    // declared wider record is skipped.
    longer.push_back(0);
    const Case cases[] = {
        {"narrow records", narrower, "audit log: records of 57 bytes, fewer than the 58 a record holds"},
        {"a record cut short", cut, "audit log: record 1 at byte 80 needs 58 bytes, 57 left"},
        {"bytes after the records", longer, "audit log: bytes after the 2 records it counts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            static_cast<void>(ip::decodeAuditLog(c.wire));
            ADD_FAILURE() << "taken";
        } catch (const ip::MessageError& error) {
            EXPECT_STREQ(error.what(), c.reason);
        }
    }
}

TEST(HartIpV2, SessionStatusText) {
    // With no flag set, the text is "none". Otherwise each set flag contributes its word, and the
    // words are joined with ", ".
    EXPECT_EQ(ip::auditSessionStatusText(0), "none");
    EXPECT_EQ(ip::auditSessionStatusText(ip::writesOccurred | ip::sessionAborted | ip::insecureSession),
              "writes, aborted, insecure");
    EXPECT_EQ(ip::auditSessionStatusText(ip::badSessionInitiate | ip::sessionTimedOut),
              "bad session initiate, timed out");
}

}  // namespace
