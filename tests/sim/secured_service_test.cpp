// Secured sessions in the HART-IP service, without sockets: which initiates a
// server with a key takes, the handshake's time limit, the direct PDU and the
// audit log of sessions.
#include <gtest/gtest.h>

#include <functional>

#include "hart/hart_ip_v2.hpp"
#include "sim/hart_ip_service.hpp"
#include "sim/sim_bench.hpp"

namespace {

using hart::ip::Message;
using hart::ip::MessageId;
using hart::ip::MessageType;
namespace ip = hart::ip;
using namespace std::chrono_literals;

// Encodes a request as a client sends it. The version defaults to the secured one, so plain
// requests must name ip::version.
hart::Bytes requestBytes(MessageId id, std::uint16_t sequence, hart::Bytes body = {},
                         std::uint8_t version = ip::secureVersion) {
    return ip::encodeMessage(ip::makeMessage(MessageType::request, id, sequence, std::move(body), version));
}

// A session initiate always carries sequence 1. Its body holds true and the inactivity time in
// milliseconds, and the version decides whether the initiate asks for a secured session or a plain
// one.
hart::Bytes initiate(std::uint8_t version, std::uint32_t inactivityMs = 60000) {
    return requestBytes(MessageId::sessionInitiate, 1, ip::encodeSessionInitiate({true, inactivityMs}), version);
}

// Every exchange here expects exactly one reply message. When there is none, a default Message is
// returned, so the failed expectation is reported and the test goes on without reading past the
// end.
Message only(const sim::ServiceOutput& output) {
    EXPECT_EQ(output.messages.size(), 1U);
    if (output.messages.empty()) {
        return {};
    }
    return ip::parseMessage(output.messages.front().bytes).message;
}

// A SimBench with a HART-IP service over the bench's device and test clock. `keyed` and `allowV1`
// choose which initiates the service accepts.
struct SecuredBench : support::SimBench {
    // The base class, with its device and clock, is built before `service`, so the service can
    // take them here.
    explicit SecuredBench(bool keyed = true, bool allowV1 = false)
        : service(device, limits(), time.clock(), policy(keyed, allowV1)) {}

    // Two sessions at most, so a third initiate is refused with status 15. An inactivity time
    // below one second is raised, and that answer has status 8.
    static sim::ServiceLimits limits() {
        sim::ServiceLimits limits;
        limits.sessions = 2;
        limits.shortestInactivity = 1s;
        return limits;
    }
    sim::SecurityPolicy policy(bool keyed, bool allowV1) {
        sim::SecurityPolicy policy;
        policy.keyed = keyed;
        policy.allowV1 = allowV1;
        // The tests advance 3001 ms to push an unfinished handshake past this limit.
        policy.handshakeTime = 3s;
        // The test clock's milliseconds, turned into whole seconds after 1'700'000'000. Audit
        // times therefore start there, and a step of 2s makes disconnectTime - connectTime equal
        // 2.
        policy.wallClock = [this] { return 1'700'000'000 + static_cast<std::uint64_t>(time.now.count() / 1000); };
        return policy;
    }

    // A client connected, initiated a secured session and finished its handshake.
    void securedSession(const sim::ClientId& client, std::uint32_t inactivityMs = 60000) {
        // Connects with a peer address, so the audit record carries the client's address and
        // ports.
        ASSERT_TRUE(service.connect(client, peer(client)));
        const auto answer = service.receiveStream(client, initiate(ip::secureVersion, inactivityMs));
        // startTls asks the transport to run the TLS handshake. Without handshakeDone, the session
        // would expire once the 3 s handshake time passed.
        ASSERT_TRUE(answer.startTls);
        ASSERT_EQ(only(answer).status, 0);
        service.handshakeDone(client);
    }
    static sim::PeerAddress peer(const sim::ClientId& client) {
        sim::PeerAddress peer;
        peer.ipv4 = {127, 0, 0, 1};
        // The port is 40000 plus the length of the client's name, so "tcp c" gets 40005. Names of
        // the same length share a port.
        peer.port = static_cast<std::uint16_t>(40000 + client.size());
        peer.serverPort = 5094;
        return peer;
    }
    // Writes the tag (command 18) in the client's session; the device answers.
    void writeTag(const sim::ClientId& client, std::uint8_t version = ip::secureVersion) {
        // A tag write (command 18) with the codec's first transaction number, addressed to the
        // bench's device.
        const auto tagWrite =
            codec.requestFrame(codec.transaction(18, codec.transactionNumbers(18).front()), device.address());
        // Sent as a token-passing PDU in the client's session. Status 0 is the HART-IP status; the
        // write shows as writesOccurred in the session's record.
        ASSERT_EQ(only(service.receiveStream(
                           client, requestBytes(MessageId::tokenPassingPdu, 2, hart::encodeFrame(tagWrite), version)))
                      .status,
                  0);
    }
    // The defaults ask for 128 records from the first. The read goes through the client's own
    // session and is counted in that session's record.
    ip::AuditLog audit(const sim::ClientId& client, std::uint8_t start = 0, std::uint8_t count = 128) {
        const auto answer = only(service.receiveStream(
            client, requestBytes(MessageId::readAuditLog, 7, ip::encodeAuditLogRequest({start, count}))));
        EXPECT_EQ(answer.status, 0);
        return ip::decodeAuditLog(answer.body);
    }

    sim::HartIpService service;
};

// Columns: keyed server, --allow-v1, TCP or UDP, initiate version, expected status, reply version
// and whether TLS starts.
TEST(SecuredService, WhichInitiatesAServerTakes) {
    struct Case {
        const char* what;
        bool keyed;
        bool allowV1;
        bool stream;
        std::uint8_t version;
        std::uint8_t status;
        std::uint8_t replyVersion;
        bool startTls;
    };
    // A keyed server refuses version 1 with status 14 unless v1 is allowed. A server without a key
    // refuses the secured version with status 9. A secured initiate over UDP also starts TLS.
    const Case cases[] = {
        {"key: secured initiate over TCP", true, false, true, 2, 0, 2, true},
        {"key: plain initiate refused, the reply names version 2", true, false, true, 1, 14, 2, false},
        {"key and --allow-v1: plain initiate", true, true, true, 1, 0, 1, false},
        {"key: secured initiate over UDP", true, false, false, 2, 0, 2, true},
        {"no key: secured initiate", false, false, true, 2, 9, 2, false},
        {"no key: plain initiate", false, false, true, 1, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SecuredBench bench(c.keyed, c.allowV1);
        sim::ServiceOutput output;
        if (c.stream) {
            // A stream client must be connected before it sends; a datagram client is known by its
            // first datagram.
            ASSERT_TRUE(bench.service.connect("tcp 1"));
            output = bench.service.receiveStream("tcp 1", initiate(c.version));
        } else {
            output = bench.service.receiveDatagram("udp a", initiate(c.version));
        }
        const auto answer = only(output);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.version, c.replyVersion);
        EXPECT_EQ(output.startTls, c.startTls);
        // A session exists only when the initiate was accepted with status 0.
        EXPECT_EQ(bench.service.sessions(), c.status == 0 ? 1U : 0U);
    }
}

TEST(SecuredService, PlaintextAfterTheSecuredInitiateEndsTheConnection) {
    SecuredBench bench;
    ASSERT_TRUE(bench.service.connect("tcp 1"));
    // The plain keep-alive comes in the same read as the secured initiate, where the server
    // expects the TLS handshake to begin.
    auto bytes = initiate(ip::secureVersion);
    const auto keepAlive = requestBytes(MessageId::keepAlive, 2);
    bytes.insert(bytes.end(), keepAlive.begin(), keepAlive.end());
    const auto output = bench.service.receiveStream("tcp 1", bytes);
    // The connection closes, and the accepted session is dropped with it.
    EXPECT_TRUE(output.close);
    EXPECT_EQ(bench.service.sessions(), 0U);
}

TEST(SecuredService, AHandshakeThatDoesNotFinishFreesItsSlot) {
    SecuredBench bench;  // two sessions at most
    // Both slots are taken by handshakes that have not finished yet.
    for (const auto* client : {"tcp 1", "tcp 2"}) {
        ASSERT_TRUE(bench.service.connect(client));
        ASSERT_TRUE(bench.service.receiveStream(client, initiate(ip::secureVersion)).startTls);
    }
    ASSERT_TRUE(bench.service.connect("tcp 3"));
    // A third initiate, while both slots are in use, is refused with status 15.
    EXPECT_EQ(only(bench.service.receiveStream("tcp 3", initiate(ip::secureVersion))).status, 15);
    bench.service.handshakeDone("tcp 2");

    // Past the 3 s handshake time, only tcp 1 expires, because tcp 2 finished its handshake.
    bench.time.now += 3001ms;
    EXPECT_EQ(bench.service.expire(), std::vector<sim::ClientId>{"tcp 1"});
    EXPECT_EQ(bench.service.sessions(), 1U);
    ASSERT_TRUE(bench.service.connect("tcp 4"));
    // The freed slot takes a new client.
    EXPECT_EQ(only(bench.service.receiveStream("tcp 4", initiate(ip::secureVersion))).status, 0);
    // A handshake that failed frees its slot at once.
    bench.service.handshakeFailed("tcp 4");
    EXPECT_EQ(bench.service.sessions(), 1U);
}

// A UDP client whose answer to its initiate was lost asks again before its handshake: answered again, in the
// same session, whose handshake time still counts from the first initiate. Once the handshake is done, an
// initiate is one too many.
TEST(SecuredService, AnInitiateAskedAgainBeforeTheHandshakeIsAnsweredAgain) {
    struct Case {
        const char* what;
        bool handshakeDone;
        std::uint32_t inactivityMs;
        std::uint8_t status;
        bool startTls;
    };
    const Case cases[] = {
        {"in handshake", false, 60000, 0, true},
        {"in handshake, a time too short: set to the nearest", false, 10, 8, true},
        {"handshake done", true, 60000, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SecuredBench bench;  // two sessions at most
        // The first initiate, at time 0 with sequence 1, opens the session.
        ASSERT_TRUE(bench.service.receiveDatagram("udp a", initiate(ip::secureVersion)).startTls);
        if (c.handshakeDone) {
            bench.service.handshakeDone("udp a");
        }
        bench.time.now += 2s;
        // The repeat carries sequence 2 and is answered with that sequence in the same session:
        // the count stays 1.
        const auto output = bench.service.receiveDatagram(
            "udp a", requestBytes(MessageId::sessionInitiate, 2, ip::encodeSessionInitiate({true, c.inactivityMs})));
        const auto answer = only(output);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.sequence, 2);
        EXPECT_EQ(output.startTls, c.startTls);
        EXPECT_EQ(bench.service.sessions(), 1U);
        // Now 3001 ms after the first initiate. An unfinished handshake expires, because its time
        // is not restarted by the repeat. A finished one stays, within its 60 s inactivity time.
        bench.time.now += 1001ms;
        EXPECT_EQ(bench.service.expire().size(), c.handshakeDone ? 0U : 1U);
        // Both initiates and both answers go into the one record, even when the repeat was refused
        // with status 16.
        const auto records = bench.service.auditLog().records;
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records.front().requestMessages, 2U);
        EXPECT_EQ(records.front().responseMessages, 2U);
    }
}

TEST(SecuredService, DirectPduAnswersEachCommand) {
    SecuredBench bench;
    bench.securedSession("tcp 1");
    // Asks for commands 0, 13 and 300 in one PDU, all with empty data.
    const ip::DirectPduRequest asked{0, 0, {{0, {}}, {13, {}}, {300, {}}}};
    const auto answer = only(
        bench.service.receiveStream("tcp 1", requestBytes(MessageId::directPdu, 2, ip::encodeDirectPduRequest(asked))));
    ASSERT_EQ(answer.status, 0);
    const auto response = ip::decodeDirectPduResponse(answer.body);
    ASSERT_EQ(response.replies.size(), 3U);
    // The same answers the device gives to the frames one by one.
    for (std::size_t index = 0; index < 2; ++index) {
        hart::Frame frame;
        frame.address = bench.device.address();
        frame.command = static_cast<std::uint8_t>(asked.commands[index].number);
        // bench.send gives the frame to the device directly, without the service.
        const auto direct = bench.send(frame);
        ASSERT_TRUE(direct.has_value());
        EXPECT_EQ(response.replies[index].number, asked.commands[index].number);
        EXPECT_EQ(response.replies[index].responseCode, direct->responseCode);
        EXPECT_EQ(response.replies[index].data, direct->data);
    }
    EXPECT_EQ(response.replies[2].responseCode, 64);  // beyond one byte: not implemented by this device
    // A body of one byte is refused with status 5.
    EXPECT_EQ(only(bench.service.receiveStream("tcp 1", requestBytes(MessageId::directPdu, 3, {0x00}))).status, 5);
}

TEST(SecuredService, VersionTwoMessagesNeedASecuredSession) {
    // Keyed but allowing v1, so a plain session opens.
    SecuredBench bench(true, true);
    ASSERT_TRUE(bench.service.connect("tcp 1"));
    ASSERT_EQ(only(bench.service.receiveStream("tcp 1", initiate(ip::version))).status, 0);
    for (const auto id : {MessageId::directPdu, MessageId::readAuditLog}) {
        // Direct PDU and audit-log reads, sent with version 1, get a NAK instead of a response.
        const auto answer = only(bench.service.receiveStream("tcp 1", requestBytes(id, 2, {0, 0}, ip::version)));
        EXPECT_EQ(answer.type, static_cast<std::uint8_t>(MessageType::nak));
    }
}

TEST(SecuredService, AuditRecordsTellHowEachSessionWent) {
    SecuredBench bench;
    // A session that wrote (the tag, command 18) and closed.
    bench.securedSession("tcp wrote");
    const auto tagWrite = bench.codec.requestFrame(
        bench.codec.transaction(18, bench.codec.transactionNumbers(18).front()), bench.device.address());
    ASSERT_EQ(only(bench.service.receiveStream(
                       "tcp wrote", requestBytes(MessageId::tokenPassingPdu, 2, hart::encodeFrame(tagWrite))))
                  .status,
              0);
    // The client closes first, then its connection goes, as a transport reports it.
    bench.service.receiveStream("tcp wrote", requestBytes(MessageId::sessionClose, 3));
    bench.service.disconnect("tcp wrote");
    // A refused initiate.
    ASSERT_TRUE(bench.service.connect("tcp v1", SecuredBench::peer("tcp v1")));
    bench.service.receiveStream("tcp v1", initiate(ip::version));
    bench.service.disconnect("tcp v1");
    // A connection that ended without a close.
    bench.securedSession("tcp dropped");
    // One second between connect and disconnect, which record 2 checks as disconnectTime -
    // connectTime.
    bench.time.now += 1s;
    bench.service.disconnect("tcp dropped");
    // A session that fell silent.
    bench.securedSession("tcp silent", 1000);
    bench.time.now += 1001ms;
    EXPECT_EQ(bench.service.expire(), std::vector<sim::ClientId>{"tcp silent"});
    // A handshake that failed.
    ASSERT_TRUE(bench.service.connect("tcp bad key", SecuredBench::peer("tcp bad key")));
    bench.service.receiveStream("tcp bad key", initiate(ip::secureVersion));
    bench.service.handshakeFailed("tcp bad key");

    bench.securedSession("tcp reader");
    // The log holds all six sessions, ended and open, in the order they began.
    const auto log = bench.audit("tcp reader");
    EXPECT_EQ(log.powerUpTime, 1'700'000'000U);
    EXPECT_EQ(log.serverStatus, 0);
    struct Expected {
        std::uint16_t status;
        std::uint32_t requests;
        std::uint32_t responses;
    };
    // The writer counts three requests and answers: initiate, tag write and close. A failed
    // handshake sets both badSessionInitiate and sessionAborted.
    const std::vector<Expected> expected{
        {ip::writesOccurred, 3, 3},
        {ip::badSessionInitiate, 1, 1},
        {ip::sessionAborted, 1, 1},
        {ip::sessionTimedOut, 1, 1},
        {ip::badSessionInitiate | ip::sessionAborted, 1, 1},
        {0, 2, 1},  // the reader's own session, open: its request is counted before the answer
    };
    ASSERT_EQ(log.records.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(log.records[index].sessionStatus, expected[index].status);
        EXPECT_EQ(log.records[index].requestMessages, expected[index].requests);
        EXPECT_EQ(log.records[index].responseMessages, expected[index].responses);
        EXPECT_EQ(log.records[index].serverPort, 5094);
    }
    // The configuration change counter rose by one across the session that wrote the tag.
    EXPECT_EQ(log.records[0].changesAtEnd - log.records[0].changesAtStart, 1);
    EXPECT_EQ(log.records[2].disconnectTime - log.records[2].connectTime, 1U);
    // A session still open has no disconnect time yet.
    EXPECT_EQ(log.records.back().disconnectTime, 0U);
    EXPECT_EQ(log.records[0].clientIpv4, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));

    // A window of the log: from the second record, two of them.
    const auto window = bench.audit("tcp reader", 1, 2);
    EXPECT_EQ(window.startRecord, 1);
    ASSERT_EQ(window.records.size(), 2U);
    EXPECT_EQ(window.records[0].sessionStatus, ip::badSessionInitiate);
    EXPECT_EQ(window.records[1].sessionStatus, ip::sessionAborted);
}

// Every way a session ends, and the one record it leaves: what happened, and when it ended.
TEST(SecuredService, EachWayASessionEndsIsRecorded) {
    using Bench = SecuredBench;
    // Sends the close with sequence 3, expects the service to close, then disconnects as the
    // transport would.
    const auto closeByClient = [](Bench& bench, std::uint8_t version) {
        const auto answer = bench.service.receiveStream("tcp c", requestBytes(MessageId::sessionClose, 3, {}, version));
        EXPECT_TRUE(answer.close);
        bench.service.disconnect("tcp c");
    };
    // Connects and sends an initiate without checking its answer, so it serves refused initiates
    // too. A body can be passed to send a malformed one.
    const auto initiateOver = [](Bench& bench, std::uint8_t version,
                                 hart::Bytes body = ip::encodeSessionInitiate({true, 60000})) {
        ASSERT_TRUE(bench.service.connect("tcp c", Bench::peer("tcp c")));
        bench.service.receiveStream("tcp c", requestBytes(MessageId::sessionInitiate, 1, std::move(body), version));
    };
    // The UDP client is given peer("tcp c"), so its record's client port matches the check that
    // every case shares.
    const auto udpSession = [](Bench& bench) {
        const auto answer =
            bench.service.receiveDatagram("udp c", initiate(ip::secureVersion, 5000), Bench::peer("tcp c"));
        ASSERT_TRUE(answer.startTls);
        bench.service.handshakeDone("udp c");
    };
    struct Case {
        const char* what;
        bool keyed;
        bool allowV1;
        std::function<void(Bench&)> session;
        std::uint16_t status;
        // Whole seconds on the test clock, so 5001 ms counts as 5.
        std::uint64_t seconds;  // from connect to disconnect
    };
    // Each case runs on a fresh bench and must leave exactly one ended session behind.
    const std::vector<Case> cases{
        {"secured, closed by its client", true, false,
         [&](Bench& bench) {
             bench.securedSession("tcp c");
             bench.time.now += 2s;
             closeByClient(bench, ip::secureVersion);
         },
         0, 2},
        {"secured, wrote, closed", true, false,
         [&](Bench& bench) {
             bench.securedSession("tcp c");
             bench.writeTag("tcp c");
             bench.time.now += 2s;
             closeByClient(bench, ip::secureVersion);
         },
         ip::writesOccurred, 2},
        {"fell silent past its inactivity time", true, false,
         [](Bench& bench) {
             bench.securedSession("tcp c", 5000);
             bench.time.now += 5001ms;
             EXPECT_EQ(bench.service.expire(), std::vector<sim::ClientId>{"tcp c"});
         },
         ip::sessionTimedOut, 5},
        {"wrote, then fell silent", true, false,
         [](Bench& bench) {
             bench.securedSession("tcp c", 5000);
             bench.writeTag("tcp c");
             bench.time.now += 5001ms;
             EXPECT_EQ(bench.service.expire(), std::vector<sim::ClientId>{"tcp c"});
         },
         ip::writesOccurred | ip::sessionTimedOut, 5},
        {"the peer vanished, its TLS failed or its queue overflowed: the server drops it", true, false,
         [](Bench& bench) {
             bench.securedSession("tcp c");
             bench.time.now += 3s;
             bench.service.disconnect("tcp c");
         },
         ip::sessionAborted, 3},
        {"garbage on the stream", true, false,
         [](Bench& bench) {
             bench.securedSession("tcp c");
             bench.time.now += 1s;
             // Eight 0xFF bytes are no message; the service closes the connection, and the session
             // is recorded as aborted.
             EXPECT_TRUE(bench.service.receiveStream("tcp c", hart::Bytes(8, 0xFF)).close);
         },
         ip::sessionAborted, 1},
        {"half a message left hanging", true, false,
         [](Bench& bench) {
             bench.securedSession("tcp c");
             const auto keepAlive = requestBytes(MessageId::keepAlive, 2);
             // Only the first 4 bytes of a keep-alive arrive. expire drops the client 2001 ms
             // later, long before its 60 s inactivity time, as timed out.
             bench.service.receiveStream("tcp c", hart::ByteView(keepAlive.data(), 4));
             bench.time.now += 2001ms;
             EXPECT_EQ(bench.service.expire(), std::vector<sim::ClientId>{"tcp c"});
         },
         ip::sessionTimedOut, 2},
        {"the handshake failed (a wrong key, a TLS or DTLS error)", true, false,
         [&](Bench& bench) {
             initiateOver(bench, ip::secureVersion);
             bench.time.now += 1s;
             bench.service.handshakeFailed("tcp c");
         },
         ip::badSessionInitiate | ip::sessionAborted, 1},
        {"the handshake did not finish in time", true, false,
         [&](Bench& bench) {
             initiateOver(bench, ip::secureVersion);
             // Past the 3 s handshake time with no handshake done.
             bench.time.now += 3001ms;
             EXPECT_EQ(bench.service.expire(), std::vector<sim::ClientId>{"tcp c"});
         },
         ip::badSessionInitiate | ip::sessionTimedOut, 3},
        {"the server stopped", true, false,
         [](Bench& bench) {
             bench.securedSession("tcp c");
             bench.writeTag("tcp c");
             bench.time.now += 4s;
             // Stopping the server ends open sessions as aborted, keeping their write flag.
             bench.service.closeAll();
         },
         ip::writesOccurred | ip::sessionAborted, 4},
        {"secured over UDP, fell silent", true, false,
         [&](Bench& bench) {
             udpSession(bench);
             bench.time.now += 5001ms;
             EXPECT_EQ(bench.service.expire(), std::vector<sim::ClientId>{"udp c"});
         },
         ip::sessionTimedOut, 5},
        {"secured over UDP, its DTLS failed after the handshake", true, false,
         [&](Bench& bench) {
             udpSession(bench);
             bench.time.now += 2s;
             bench.service.disconnect("udp c");
         },
         ip::sessionAborted, 2},
        {"refused: version 1 at a server with a key", true, false,
         [&](Bench& bench) { initiateOver(bench, ip::version); }, ip::badSessionInitiate, 0},
        {"refused: secured at a server without a key", false, false,
         [&](Bench& bench) { initiateOver(bench, ip::secureVersion); }, ip::badSessionInitiate, 0},
        {"refused: an initiate too short", true, false,
         [&](Bench& bench) { initiateOver(bench, ip::secureVersion, {1}); }, ip::badSessionInitiate, 0},
        {"refused: all sessions in use", true, false,
         [&](Bench& bench) {
             // Two finished sessions fill both slots and stay open. Only the refused third one
             // ends.
             bench.securedSession("tcp x");
             bench.securedSession("tcp y");
             initiateOver(bench, ip::secureVersion);
         },
         ip::badSessionInitiate, 0},
        {"version 1, closed by its client", true, true,
         [&](Bench& bench) {
             initiateOver(bench, ip::version);
             bench.time.now += 1s;
             closeByClient(bench, ip::version);
         },
         ip::insecureSession, 1},
        {"version 1 without a key, wrote, the server stopped", false, false,
         [&](Bench& bench) {
             // A server without a key takes version 1 even without --allow-v1, and marks the
             // session insecure.
             initiateOver(bench, ip::version);
             bench.writeTag("tcp c", ip::version);
             bench.time.now += 2s;
             bench.service.closeAll();
         },
         ip::insecureSession | ip::writesOccurred | ip::sessionAborted, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench(c.keyed, c.allowV1);
        c.session(bench);
        // Only ended sessions are listed, so the open sessions of the "all sessions in use" case
        // do not count.
        const auto ended = bench.service.endedSessions();
        ASSERT_EQ(ended.size(), 1U);
        const auto& record = ended.front();
        // Compared as text, so a failure shows the status names.
        EXPECT_EQ(ip::auditSessionStatusText(record.sessionStatus), ip::auditSessionStatusText(c.status));
        EXPECT_EQ(record.clientPort, Bench::peer("tcp c").port);
        EXPECT_NE(record.disconnectTime, 0U);
        EXPECT_EQ(record.disconnectTime - record.connectTime, c.seconds);
        // The change counter rises by one exactly when the status says writes occurred.
        EXPECT_EQ(record.changesAtEnd - record.changesAtStart, (c.status & ip::writesOccurred) != 0 ? 1 : 0);
    }
}

TEST(SecuredService, TheLogKeepsTheNewest128) {
    SecuredBench bench(false);
    // 130 plain UDP sessions, each opened and closed, with client ports 0 to 129.
    for (std::uint16_t session = 0; session < 130; ++session) {
        const auto client = "udp " + std::to_string(session);
        sim::PeerAddress peer;
        peer.port = session;
        bench.service.receiveDatagram(client, initiate(ip::version), peer);
        bench.service.receiveDatagram(client, requestBytes(MessageId::sessionClose, 2, {}, ip::version), peer);
    }
    const auto log = bench.service.auditLog();
    // The log holds auditRecordsKept records; the test's name and its ports from 2 to 129 make
    // that 128.
    ASSERT_EQ(log.records.size(), ip::auditRecordsKept);
    // Without a key every session is insecure, and so is the server.
    EXPECT_EQ(log.serverStatus, ip::insecureServer);
    EXPECT_EQ(log.records.front().sessionStatus, ip::insecureSession);
    // The two oldest went.
    EXPECT_EQ(log.records.front().clientPort, 2);
    EXPECT_EQ(log.records.back().clientPort, 129);
    // Records of an earlier run come before this run's, and count against the same limit.
    std::vector<ip::AuditRecord> earlier(3);
    for (std::uint16_t index = 0; index < 3; ++index) {
        earlier[index].clientPort = static_cast<std::uint16_t>(1000 + index);
    }
    SecuredBench restarted(false);
    // The three restored records come first, in their given order, ahead of this run's one
    // session.
    restarted.service.restoreAudit(earlier);
    restarted.service.receiveDatagram("udp x", initiate(ip::version));
    const auto after = restarted.service.auditLog();
    ASSERT_EQ(after.records.size(), 4U);
    EXPECT_EQ(after.records.front().clientPort, 1000);
    EXPECT_EQ(after.records[2].clientPort, 1002);
    // Restored into a log already full with this run's 128 records, the earlier records are the
    // oldest and are dropped, so port 2 stays first.
    bench.service.restoreAudit(earlier);
    EXPECT_EQ(bench.service.auditLog().records.front().clientPort, 2);
}

}  // namespace
