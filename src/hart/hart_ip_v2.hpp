// The messages of secured HART-IP sessions (version 2) besides those of
// version 1: the direct PDU, several commands in one message without frames,
// and the server's audit log of sessions. Bytes in, structures out; a body
// that does not hold what it says throws MessageError naming what is wrong.
//
// Direct PDU request body:  device status, extended status, then per command
//                           number (2), byte count (1), data.
// Direct PDU response body: device status, extended status of the last
//                           command, then per command number (2), byte count
//                           (1), response code (1), data. The byte count
//                           counts the response code and the data.
// Read audit log request:   start record (1), number of records (1).
// Read audit log response:  start record (1), number of records (1), power-up
//                           time (8), last security change (8), server status
//                           (2), record size (2), then the records.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "hart/bytes.hpp"

namespace hart::ip {

// The TLS cipher suites of secured sessions, as OpenSSL names them: with TLS 1.2 and with TLS 1.3 (external PSK).
inline constexpr const char* tls12CipherSuites = "PSK-AES128-GCM-SHA256:PSK-AES128-CBC-SHA256:PSK-AES128-CCM";
inline constexpr const char* tls13CipherSuites = "TLS_AES_128_GCM_SHA256";

// A body that cannot be read as the message its id names.
class MessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most a direct PDU body may hold, requests and responses alike.
inline constexpr std::size_t largestDirectPduBody = 1034;

struct DirectCommand {
    std::uint16_t number = 0;
    Bytes data;
    friend bool operator==(const DirectCommand&, const DirectCommand&) = default;
};
struct DirectPduRequest {
    std::uint8_t deviceStatus = 0;
    std::uint8_t extendedStatus = 0;
    std::vector<DirectCommand> commands;
    friend bool operator==(const DirectPduRequest&, const DirectPduRequest&) = default;
};
struct DirectReply {
    std::uint16_t number = 0;
    std::uint8_t responseCode = 0;
    Bytes data;
    friend bool operator==(const DirectReply&, const DirectReply&) = default;
};
struct DirectPduResponse {
    std::uint8_t deviceStatus = 0;
    std::uint8_t extendedStatus = 0;
    std::vector<DirectReply> replies;
    friend bool operator==(const DirectPduResponse&, const DirectPduResponse&) = default;
};

// Throw std::invalid_argument for data longer than a byte count holds or a body beyond largestDirectPduBody.
Bytes encodeDirectPduRequest(const DirectPduRequest& request);
Bytes encodeDirectPduResponse(const DirectPduResponse& response);
DirectPduRequest decodeDirectPduRequest(ByteView body);
DirectPduResponse decodeDirectPduResponse(ByteView body);

// Bits of an audit record's session status.
enum AuditSessionStatus : std::uint16_t {
    writesOccurred = 0x01,
    badSessionInitiate = 0x02,
    sessionAborted = 0x04,
    sessionTimedOut = 0x08,
    insecureSession = 0x10,
};
// Bits of the audit log's server status.
enum AuditServerStatus : std::uint16_t {
    syslogServerNotFound = 0x01,
    syslogConnectionFailed = 0x02,
    insecureServer = 0x04,
};

// The names of the bits set in a session status, "writes, aborted"; "none" when none is.
std::string auditSessionStatusText(std::uint16_t status);

struct AuditLogRequest {
    std::uint8_t startRecord = 0;
    std::uint8_t records = 0;
    friend bool operator==(const AuditLogRequest&, const AuditLogRequest&) = default;
};
inline constexpr std::size_t auditLogRequestSize = 2;

// One session as the server saw it. Times are seconds since 1970; a session
// still open has a disconnect time of 0.
struct AuditRecord {
    std::array<std::uint8_t, 4> clientIpv4{};
    std::array<std::uint8_t, 16> clientIpv6{};
    std::uint16_t clientPort = 0;
    std::uint16_t serverPort = 0;
    std::uint64_t connectTime = 0;
    std::uint64_t disconnectTime = 0;
    std::uint16_t sessionStatus = 0;
    std::uint16_t changesAtStart = 0;  // the device's configuration change counter
    std::uint16_t changesAtEnd = 0;
    std::uint32_t publishMessages = 0;
    std::uint32_t requestMessages = 0;
    std::uint32_t responseMessages = 0;
    friend bool operator==(const AuditRecord&, const AuditRecord&) = default;
};
inline constexpr std::size_t auditRecordSize = 58;
// The records a server keeps; beyond them the oldest goes.
inline constexpr std::size_t auditRecordsKept = 128;

struct AuditLog {
    std::uint8_t startRecord = 0;
    std::uint64_t powerUpTime = 0;
    std::uint64_t lastSecurityChange = 0;
    std::uint16_t serverStatus = 0;
    std::vector<AuditRecord> records;
    friend bool operator==(const AuditLog&, const AuditLog&) = default;
};

Bytes encodeAuditLogRequest(const AuditLogRequest& request);
AuditLogRequest decodeAuditLogRequest(ByteView body);
// Throws std::invalid_argument for more than 255 records.
Bytes encodeAuditLog(const AuditLog& log);
// A record size above 58 is taken (the bytes beyond are skipped), one below is not.
AuditLog decodeAuditLog(ByteView body);

}  // namespace hart::ip
