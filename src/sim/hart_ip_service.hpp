// The HART-IP side of the simulated transmitter, without I/O: bytes from a
// client in, messages to send back out, sessions opened, kept and closed.
// The server feeds it what its sockets receive; tests and fuzzers feed it
// directly. Every client shares the one transmitter; a call handles one
// client's bytes at a time, so requests are served one at a time.
//
// Our choices where HART-IP leaves them open: a message that needs a session
// (keep-alive, close, PDU) without one, and a message id we do not know, are
// answered with a NAK echoing id and sequence; a PDU whose frame the device
// does not answer gets no response (the client times out, as on a loop).
//
// Secured sessions (version 2): a version 2 initiate is answered in plaintext
// and the server then runs the TLS (stream) or DTLS (datagram) handshake; the
// session counts from the initiate, so a handshake that does not finish in
// time ends it; a version 2 initiate repeated before then (our answer was
// lost) is answered again for the same session. Direct PDUs and the audit log
// are for secured sessions only.
// A server with a key refuses version 1 initiates (status 14, in a version 2
// header) unless version 1 is allowed; one without a key refuses version 2
// (status 9). Every session, and every refused initiate, leaves an audit
// record; the newest 128 are kept. A session that ends without its client's
// close is aborted (dropped, the server stopping) or timed out (silent past
// its time); one whose handshake did not finish is a bad initiate as well.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hart/hart_ip.hpp"
#include "hart/hart_ip_v2.hpp"
#include "sim/transmitter.hpp"

namespace sim {

struct ServiceLimits {
    std::size_t sessions = 8;
    std::chrono::milliseconds shortestInactivity{1000};
    std::chrono::milliseconds longestInactivity{600000};
    std::size_t largestMessage = 1024;  // bytes, header included
    // A stream client that leaves half a message hanging this long is closed.
    std::chrono::milliseconds partialMessageTime{2000};
    // Stream connections open at once, and how long one may stay without initiating a session.
    std::size_t connections = 64;
    std::chrono::milliseconds initiateTime{5000};
    // Replies waiting for a client that does not take them; beyond this the
    // connection is dropped (TCP) or the replies are lost (UDP).
    std::size_t queuedBytes = 65536;
};

// Seconds since 1970, as audit records count time.
using WallClock = std::function<std::uint64_t()>;
WallClock systemWallClock();

struct SecurityPolicy {
    bool keyed = false;    // a pre-shared key is set up: secured sessions over TCP and UDP
    bool allowV1 = false;  // with a key: version 1 initiates are served too
    std::chrono::milliseconds handshakeTime{5000};
    WallClock wallClock = systemWallClock();
};

// A client: "tcp N" for a connection, "udp ADDRESS:PORT" for a datagram sender.
using ClientId = std::string;

// Where a client is, as its audit record shows it: an IPv4 address, or an IPv6 one.
struct PeerAddress {
    std::array<std::uint8_t, 4> ipv4{};
    std::array<std::uint8_t, 16> ipv6{};
    std::uint16_t port = 0;
    std::uint16_t serverPort = 0;
};

struct ServiceOutput {
    struct Message {
        hart::Bytes bytes;
        std::chrono::milliseconds delay{0};
    };
    std::vector<Message> messages;
    bool close = false;  // a stream: close the connection after sending
    // A stream: after sending, run the TLS handshake; everything after travels inside TLS.
    bool startTls = false;
};

class HartIpService {
public:
    HartIpService(Loop& devices, ServiceLimits limits, Clock clock, SecurityPolicy security = {});

    // Bytes from a stream client (appended to what it sent before) or one datagram.
    ServiceOutput receiveStream(const ClientId& client, hart::ByteView bytes);
    ServiceOutput receiveDatagram(const ClientId& client, hart::ByteView bytes, const PeerAddress& peer = {});
    // A stream client connected; false when there are as many as the limit allows (the server closes it).
    bool connect(const ClientId& client, const PeerAddress& peer = {});
    // The TLS handshake after a version 2 initiate finished: the session is secured.
    void handshakeDone(const ClientId& client);
    // The handshake failed (a wrong key or identity, a broken connection): the session goes as a bad initiate, aborted.
    void handshakeFailed(const ClientId& client);
    // The connection ended: its session (and half message) go; a session not closed by its client counts as aborted.
    void disconnect(const ClientId& client);
    // Closes the sessions silent longer than their inactivity time or whose
    // handshake took too long, the stream clients with a half message hanging
    // and the connections that initiated no session in time; returns those clients.
    std::vector<ClientId> expire();

    [[nodiscard]] std::size_t sessions() const { return sessions_.size(); }
    [[nodiscard]] bool hasSession(const ClientId& client) const { return sessions_.contains(client); }
    // Closes every session (the server ends); their records count them as aborted.
    void closeAll();

    // The audit log as a read audit log response carries it: the sessions that ended, oldest first, then those open.
    [[nodiscard]] hart::ip::AuditLog auditLog() const;
    // The records of the sessions that ended, oldest first.
    [[nodiscard]] std::vector<hart::ip::AuditRecord> endedSessions() const { return {audit_.begin(), audit_.end()}; }
    // Records kept from an earlier run (the state file), oldest first; the newest 128 are taken.
    void restoreAudit(const std::vector<hart::ip::AuditRecord>& records);
    // Called when a record goes into the log, so that the server can keep it.
    void onAuditChange(std::function<void()> changed) { auditChanged_ = std::move(changed); }

private:
    struct Session {
        std::chrono::milliseconds inactivity{0};
        std::chrono::milliseconds lastHeard{0};
        bool secure = false;
        std::optional<std::chrono::milliseconds> handshakeSince;  // initiated, handshake not done yet
        hart::ip::AuditRecord audit;
    };
    struct Pending {
        hart::Bytes bytes;
        std::chrono::milliseconds since{0};
    };

    ServiceOutput handle(const ClientId& client, const hart::ip::Message& message);
    ServiceOutput initiate(const ClientId& client, const hart::ip::Message& message);
    // The answer that opens the session: the inactivity time it gets, and over a secured one the handshake next.
    ServiceOutput grant(Session& session, const hart::ip::Message& message) const;
    // The answer to a direct PDU: each command to the device; nothing when the device stays silent.
    ServiceOutput directPdu(const hart::ip::Message& message);
    // A session ends: its record (with `status` bits added) goes into the log.
    void endSession(std::map<ClientId, Session>::iterator session, std::uint16_t status);
    // An initiate refused: a record of its own, begun and ended now.
    void auditRefusal(const ClientId& client);
    void keepRecord(hart::ip::AuditRecord record);
    [[nodiscard]] hart::ip::AuditRecord newRecord(const ClientId& client) const;
    static void send(ServiceOutput& output, const hart::ip::Message& message, std::chrono::milliseconds delay = {});
    // Why the header at the front cannot start a message we take; empty when it can.
    [[nodiscard]] std::string headerFault(hart::ByteView bytes) const;

    Loop& devices_;
    ServiceLimits limits_;
    Clock clock_;
    SecurityPolicy security_;
    std::uint64_t powerUpTime_ = 0;
    std::deque<hart::ip::AuditRecord> audit_;  // sessions that ended, oldest first
    std::function<void()> auditChanged_;
    std::map<ClientId, PeerAddress> peers_;
    std::map<ClientId, Session> sessions_;
    std::map<ClientId, Pending> pending_;
    // Stream clients and when they connected.
    std::map<ClientId, std::chrono::milliseconds> connected_;
};

}  // namespace sim
