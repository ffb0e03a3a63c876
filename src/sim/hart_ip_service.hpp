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
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hart/hart_ip.hpp"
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

// A client: "tcp N" for a connection, "udp ADDRESS:PORT" for a datagram sender.
using ClientId = std::string;

struct ServiceOutput {
    struct Message {
        hart::Bytes bytes;
        std::chrono::milliseconds delay{0};
    };
    std::vector<Message> messages;
    bool close = false;  // a stream: close the connection after sending
};

class HartIpService {
public:
    HartIpService(Transmitter& transmitter, ServiceLimits limits, Clock clock);

    // Bytes from a stream client (appended to what it sent before) or one datagram.
    ServiceOutput receiveStream(const ClientId& client, hart::ByteView bytes);
    ServiceOutput receiveDatagram(const ClientId& client, hart::ByteView bytes);
    // A stream client connected; false when there are as many as the limit allows (the server closes it).
    bool connect(const ClientId& client);
    // The connection ended: its session (and half message) go.
    void disconnect(const ClientId& client);
    // Closes the sessions silent longer than their inactivity time, the
    // stream clients with a half message hanging and the connections that
    // initiated no session in time; returns those clients.
    std::vector<ClientId> expire();

    [[nodiscard]] std::size_t sessions() const { return sessions_.size(); }
    // Closes every session (the server ends).
    void closeAll();

private:
    struct Session {
        std::chrono::milliseconds inactivity{0};
        std::chrono::milliseconds lastHeard{0};
    };
    struct Pending {
        hart::Bytes bytes;
        std::chrono::milliseconds since{0};
    };

    ServiceOutput handle(const ClientId& client, const hart::ip::Message& message);
    static void send(ServiceOutput& output, const hart::ip::Message& message, std::chrono::milliseconds delay = {});
    // Why the header at the front cannot start a message we take; empty when it can.
    [[nodiscard]] std::string headerFault(hart::ByteView bytes) const;

    Transmitter& transmitter_;
    ServiceLimits limits_;
    Clock clock_;
    std::map<ClientId, Session> sessions_;
    std::map<ClientId, Pending> pending_;
    // Stream clients and when they connected.
    std::map<ClientId, std::chrono::milliseconds> connected_;
};

}  // namespace sim
