// HART-IP messages: the 8-byte header, session initiate and close,
// keep-alive and the token-passing PDU that carries one frame. Version 2
// (secured sessions) uses the same header; its own messages are in
// hart/hart_ip_v2.hpp.
//
//   version  message type  message id  status  sequence (2)  byte count (2)  body
//
// The byte count is the whole message, header included. The parser is handed
// the bytes seen so far, like the frame parser; a header that is no HART-IP
// header cannot be resynchronised in a stream, so it is reported as invalid.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hart/bytes.hpp"

namespace hart::ip {

inline constexpr std::uint16_t defaultPort = 5094;
inline constexpr std::uint8_t version = 1;
// The version of secured sessions: the plaintext initiate carries it, TLS follows.
inline constexpr std::uint8_t secureVersion = 2;
inline constexpr std::size_t headerSize = 8;

enum class MessageType : std::uint8_t { request = 0, response = 1, publish = 2, error = 3, nak = 15 };
enum class MessageId : std::uint8_t {
    sessionInitiate = 0,
    sessionClose = 1,
    keepAlive = 2,
    tokenPassingPdu = 3,
    directPdu = 4,     // version 2
    readAuditLog = 5,  // version 2
};

// Status codes of a response.
enum class Status : std::uint8_t {
    success = 0,
    tooFewDataBytes = 5,
    setToNearest = 8,
    securityNotInitialized = 9,
    versionNotSupported = 14,
    allSessionsInUse = 15,
    sessionAlreadyOpen = 16,
};
struct StatusMeaning {
    Status status;
    std::string_view text;
};
// clang-format off
inline constexpr std::array<StatusMeaning, 7> statusMeanings{{
    {Status::success,                "success"},
    {Status::tooFewDataBytes,        "too few data bytes"},
    {Status::setToNearest,           "inactivity close time set to the nearest allowed"},
    {Status::securityNotInitialized, "security not initialized"},
    {Status::versionNotSupported,    "version not supported"},
    {Status::allSessionsInUse,       "all sessions in use"},
    {Status::sessionAlreadyOpen,     "session already open for this client"},
}};
// clang-format on
// The text of a status byte; one without a meaning here reads "status N".
std::string statusText(std::uint8_t status);

// Type and id are kept as they came, so that a server can answer an unknown one.
struct Message {
    std::uint8_t type = 0;
    std::uint8_t id = 0;
    std::uint8_t status = 0;
    std::uint16_t sequence = 0;
    Bytes body;
    std::uint8_t version = ip::version;

    [[nodiscard]] bool is(MessageType t, MessageId i) const {
        return type == static_cast<std::uint8_t>(t) && id == static_cast<std::uint8_t>(i);
    }
    friend bool operator==(const Message&, const Message&) = default;
};

Message makeMessage(MessageType type, MessageId id, std::uint16_t sequence, Bytes body = {},
                    std::uint8_t messageVersion = version);
// The response to `request`: its version, id and sequence, the given status and body.
Message makeResponse(const Message& request, Status status, Bytes body = {});

// Throws std::invalid_argument for a body longer than a byte count holds.
Bytes encodeMessage(const Message& message);

struct ParseResult {
    enum class Outcome : std::uint8_t { message, needMore, invalid };
    Outcome outcome = Outcome::needMore;
    std::size_t count = 0;  // message: bytes it took; needMore: at least this many more
    Message message;
    std::string reason;  // invalid
};

// Takes versions 1 and 2; the message keeps the one it came with.
ParseResult parseMessage(ByteView bytes);

// The body of session initiate, request and response alike.
struct SessionInitiate {
    bool primaryMaster = true;
    std::uint32_t inactivityCloseTimeMs = 0;
    friend bool operator==(const SessionInitiate&, const SessionInitiate&) = default;
};
inline constexpr std::size_t sessionInitiateSize = 5;

Bytes encodeSessionInitiate(const SessionInitiate& body);
// Nothing for a body of fewer than 5 bytes (answered with status 5); bytes after the fifth are ignored.
std::optional<SessionInitiate> decodeSessionInitiate(ByteView body);

// Where a HART-IP server is: "HOST:PORT", "HOST", or an IPv6 address in brackets, "[::1]:5094" or "[::1]".
struct Endpoint {
    std::string host;                 // without the brackets
    std::optional<std::string> port;  // the text after the colon; none without one
};
// Throws std::invalid_argument saying what is wrong: no host name, an IPv6 address without its brackets, a bracket
// left open, something after the closing bracket other than ":PORT".
Endpoint splitEndpoint(std::string_view text);
// "HOST:PORT", the host in brackets when it is an IPv6 address.
std::string endpointText(const std::string& host, std::uint16_t port);

}  // namespace hart::ip
