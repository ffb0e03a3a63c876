/*
 * Tests the HART-IP service against a simulated transmitter, then the socket server on loopback.
 * The helpers build encoded request messages. ServiceBench ties a service to the bench's device
 * and clock, so a test moves time by changing `time.now` and calls `expire()` to see timeouts take
 * effect. Each test feeds bytes under a client id through `receiveStream` or `receiveDatagram` and
 * checks the output's messages and its close flag. The last test runs the real server on an
 * `io_context` thread and talks to it over TCP and UDP.
 */
#include "sim/hart_ip_service.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "sim/hart_ip_server.hpp"
#include "sim/sim_bench.hpp"

namespace {

using hart::ip::Message;
using hart::ip::MessageId;
using hart::ip::MessageType;
using namespace std::chrono_literals;

// Wraps the body in a message of type request with the given id and sequence, and encodes it to
// wire bytes. The body is empty by default.
hart::Bytes request(MessageId id, std::uint16_t sequence, hart::Bytes body = {}) {
    return hart::ip::encodeMessage(hart::ip::makeMessage(MessageType::request, id, sequence, std::move(body)));
}

// A session-initiate request whose body carries `true` and the inactivity close time in
// milliseconds, 60000 by default. Later tests check how the service adjusts that time.
hart::Bytes initiate(std::uint16_t sequence, std::uint32_t inactivityMs = 60000) {
    return request(MessageId::sessionInitiate, sequence, hart::ip::encodeSessionInitiate({true, inactivityMs}));
}

// A default frame sent to short-form address 0. The tests expect the device's reply to carry
// command 0 with response code 0.
hart::Bytes pollFrame() {
    hart::Frame poll;
    poll.address = hart::Address::shortForm(0);
    return hart::encodeFrame(poll);
}

// Fails the test unless exactly one message came out. On none it returns an empty Message instead
// of reading `front()` of an empty vector, so the caller's checks still run.
Message only(const sim::ServiceOutput& output) {
    EXPECT_EQ(output.messages.size(), 1U);
    if (output.messages.empty()) {
        return {};
    }
    return hart::ip::parseMessage(output.messages.front().bytes).message;
}

// The service shares the bench's device and clock, so the test's time changes reach its timeouts.
struct ServiceBench : support::SimBench {
    explicit ServiceBench(sim::ServiceLimits limits = {}) : service(device, limits, time.clock()) {}
    sim::HartIpService service;
};

TEST(HartIpService, SessionInitiateKeepAlivePduAndClose) {
    ServiceBench bench;
    // The service echoes the requested 30000 ms with status 0 when the time is within its limits.
    const auto started = only(bench.service.receiveStream("tcp 1", initiate(1, 30000)));
    EXPECT_EQ(started.status, 0);
    EXPECT_EQ(hart::ip::decodeSessionInitiate(started.body)->inactivityCloseTimeMs, 30000U);
    EXPECT_EQ(only(bench.service.receiveStream("tcp 1", request(MessageId::keepAlive, 2))).status, 0);

    const auto answered =
        only(bench.service.receiveStream("tcp 1", request(MessageId::tokenPassingPdu, 3, pollFrame())));
    EXPECT_EQ(answered.sequence, 3);
    const auto reply = hart::decodeFrame(answered.body, hart::Medium::ip);
    EXPECT_EQ(reply.command, 0);
    EXPECT_EQ(reply.responseCode, 0);

    // A session close sets `close` on the output and removes the session, so the count drops to
    // zero.
    const auto closing = bench.service.receiveStream("tcp 1", request(MessageId::sessionClose, 4));
    EXPECT_TRUE(closing.close);
    EXPECT_EQ(bench.service.sessions(), 0U);
}

// The client "tcp 1" opens a session first. It is used again at the end to show that no bad input
// stopped it.
TEST(HartIpService, BadInputIsAnsweredOrDroppedAndNeverStopsOthers) {
    ServiceBench bench;
    ASSERT_EQ(only(bench.service.receiveStream("tcp 1", initiate(1))).status, 0);
    struct Case {
        const char* what;
        hart::Bytes bytes;
        bool closes;
        std::optional<std::uint8_t> status;  // the response's status, or its type when it is a NAK (0xFF marks it)
    };
    // Byte 0 of the header is the version, changed here from the encoded value.
    auto securedVersion = initiate(1);
    securedVersion[0] = 2;
    auto wrongVersion = initiate(1);
    wrongVersion[0] = 3;
    // Bytes 6 and 7 hold the message byte count, big-endian, as the TCP reader below also decodes
    // them. A count of 4 is shorter than the header, and a high byte of 0x40 makes the count far
    // larger than the service allows.
    auto shortCount = request(MessageId::keepAlive, 1);
    shortCount[7] = 4;
    auto longCount = request(MessageId::keepAlive, 1);
    longCount[6] = 0x40;
    const std::vector<Case> cases{
        {"PDU before a session", request(MessageId::tokenPassingPdu, 1, pollFrame()), false, 0xFF},
        {"unknown message id", request(static_cast<MessageId>(9), 1), false, 0xFF},
        {"truncated initiate body", request(MessageId::sessionInitiate, 1, {1, 0}), false, 5},
        {"truncated PDU body", request(MessageId::tokenPassingPdu, 1, {0x82}), false, 0xFF},
        {"secured initiate to a server without a key", securedVersion, false, 9},
        {"wrong version", wrongVersion, true, std::nullopt},
        {"byte count below the header", shortCount, true, std::nullopt},
        {"byte count above the limit", longCount, true, std::nullopt},
        {"garbage", {0x47, 0x45, 0x54, 0x20, 0x2F, 0x20, 0x48, 0x54}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // Every case runs on its own connection "tcp 2", which is disconnected afterwards so that
        // nothing carries over into the next case.
        const auto output = bench.service.receiveStream("tcp 2", c.bytes);
        EXPECT_EQ(output.close, c.closes) << c.what;
        if (c.status) {
            const auto answer = only(output);
            if (*c.status == 0xFF) {
                EXPECT_EQ(answer.type, static_cast<std::uint8_t>(MessageType::nak)) << c.what;
            } else {
                EXPECT_EQ(answer.status, *c.status) << c.what;
            }
        } else {
            EXPECT_TRUE(output.messages.empty()) << c.what;
        }
        bench.service.disconnect("tcp 2");
    }
    // The PDU inside a session but with half a frame: too few data bytes.
    ASSERT_EQ(only(bench.service.receiveStream("tcp 3", initiate(1))).status, 0);
    // A session exists here, so the bad PDU body gets status 5 rather than the NAK the same kind
    // of input got without a session.
    EXPECT_EQ(only(bench.service.receiveStream("tcp 3", request(MessageId::tokenPassingPdu, 2, {0x02, 0x80}))).status,
              5);
    // The first client is still served.
    EXPECT_EQ(only(bench.service.receiveStream("tcp 1", request(MessageId::keepAlive, 9))).status, 0);
}

// With room for two sessions, the same client initiating again gets status 16 and keeps its first
// session. Every further client gets 15, and the count stays at 2.
TEST(HartIpService, SessionsAreBoundedAndOnePerClient) {
    sim::ServiceLimits limits;
    limits.sessions = 2;
    ServiceBench bench(limits);
    EXPECT_EQ(only(bench.service.receiveDatagram("udp a", initiate(1))).status, 0);
    EXPECT_EQ(only(bench.service.receiveDatagram("udp a", initiate(2))).status, 16);
    EXPECT_EQ(only(bench.service.receiveDatagram("udp b", initiate(1))).status, 0);
    for (int flood = 0; flood < 50; ++flood) {
        EXPECT_EQ(only(bench.service.receiveDatagram("udp flood " + std::to_string(flood), initiate(1))).status, 15);
    }
    EXPECT_EQ(bench.service.sessions(), 2U);
}

TEST(HartIpService, InactivityClosesSessionsAndHalfMessages) {
    sim::ServiceLimits limits;
    limits.shortestInactivity = 1s;
    limits.longestInactivity = 10s;
    ServiceBench bench(limits);
    // 100 ms is below the 1 s minimum, so it is raised to 1000 ms and reported with status 8.
    const auto adjusted = only(bench.service.receiveStream("tcp 1", initiate(1, 100)));
    EXPECT_EQ(adjusted.status, 8);
    EXPECT_EQ(hart::ip::decodeSessionInitiate(adjusted.body)->inactivityCloseTimeMs, 1000U);
    ASSERT_EQ(only(bench.service.receiveStream("tcp 2", initiate(1, 5000))).status, 0);

    const auto half = request(MessageId::keepAlive, 2);
    // Five bytes are too few for a header, so nothing is answered, yet "tcp 3" is still tracked
    // and can expire.
    EXPECT_TRUE(bench.service.receiveStream("tcp 3", hart::ByteView(half).first(5)).messages.empty());

    // The keep-alive at 900 ms restarts the 1000 ms timer of "tcp 1". At 2001 ms, 1101 ms have
    // passed since then, so it expires along with "tcp 3". "tcp 2" has 5000 ms and goes at 6001
    // ms.
    bench.time.now += 900ms;
    EXPECT_EQ(only(bench.service.receiveStream("tcp 1", request(MessageId::keepAlive, 2))).status, 0);
    EXPECT_TRUE(bench.service.expire().empty());
    bench.time.now += 1101ms;
    EXPECT_EQ(bench.service.expire(), (std::vector<sim::ClientId>{"tcp 1", "tcp 3"}));
    bench.time.now += 4000ms;
    EXPECT_EQ(bench.service.expire(), std::vector<sim::ClientId>{"tcp 2"});
    EXPECT_EQ(bench.service.sessions(), 0U);
}

// Two connections at most, and a connection without a session has 5 s to initiate one.
TEST(HartIpService, CapsConnectionsAndClosesThoseWithoutASessionInTime) {
    sim::ServiceLimits limits;
    limits.connections = 2;
    limits.initiateTime = 5s;
    ServiceBench bench(limits);
    EXPECT_TRUE(bench.service.connect("tcp 1"));
    EXPECT_TRUE(bench.service.connect("tcp 2"));
    EXPECT_FALSE(bench.service.connect("tcp 3"));
    ASSERT_EQ(only(bench.service.receiveStream("tcp 1", initiate(1))).status, 0);

    // At exactly 5000 ms nothing expires. At 5001 ms "tcp 2" does, which frees a slot for "tcp 3".
    // "tcp 3" then expires 5001 ms later, at 10002 ms.
    bench.time.now = 5000ms;
    EXPECT_TRUE(bench.service.expire().empty());
    bench.time.now = 5001ms;
    EXPECT_EQ(bench.service.expire(), std::vector<sim::ClientId>{"tcp 2"});
    EXPECT_TRUE(bench.service.connect("tcp 3"));
    bench.time.now = 10002ms;
    EXPECT_EQ(bench.service.expire(), std::vector<sim::ClientId>{"tcp 3"});
    EXPECT_EQ(bench.service.sessions(), 1U);

    // Disconnecting the last client frees its slot, so two new connections fit again.
    bench.service.disconnect("tcp 1");
    EXPECT_TRUE(bench.service.connect("tcp 4"));
    EXPECT_TRUE(bench.service.connect("tcp 5"));
}

// The real sockets: a client over TCP and one over UDP on loopback, port 0.
TEST(HartIpServer, ServesTcpAndUdpClientsOnLoopback) {
    support::SimBench bench;
    asio::io_context io;
    // Binding port 0 lets the system choose a free port, which `port()` then reports.
    sim::HartIpServer server(io, bench.device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    ASSERT_NE(server.port(), 0);
    // The server runs on its own thread so that the test's blocking client calls get answered.
    std::thread serving([&] { io.run(); });

    asio::io_context client;
    asio::ip::tcp::socket tcp(client);
    tcp.connect({asio::ip::make_address("127.0.0.1"), server.port()});
    const auto exchange = [&](const hart::Bytes& bytes) {
        asio::write(tcp, asio::buffer(bytes));
        hart::Bytes header(hart::ip::headerSize);
        asio::read(tcp, asio::buffer(header));
        // Body length is the big-endian count in header bytes 6–7 minus the header size, for
        // example 13 − 8 = 5 if the header size is 8.
        hart::Bytes body(static_cast<std::size_t>(header[6] << 8 | header[7]) - hart::ip::headerSize);
        asio::read(tcp, asio::buffer(body));
        header.insert(header.end(), body.begin(), body.end());
        return hart::ip::parseMessage(header).message;
    };
    EXPECT_EQ(exchange(initiate(1)).status, 0);
    const auto reply =
        hart::decodeFrame(exchange(request(MessageId::tokenPassingPdu, 2, pollFrame())).body, hart::Medium::ip);
    EXPECT_EQ(reply.command, 0);

    asio::ip::udp::socket udp(client, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
    const asio::ip::udp::endpoint to(asio::ip::make_address("127.0.0.1"), server.port());
    const auto datagram = [&](const hart::Bytes& bytes) {
        udp.send_to(asio::buffer(bytes), to);
        std::array<std::uint8_t, 512> buffer{};
        asio::ip::udp::endpoint from;
        const auto count = udp.receive_from(asio::buffer(buffer), from);
        return hart::ip::parseMessage(hart::ByteView(buffer.data(), count)).message;
    };
    // A PDU sent over UDP before initiating is NAKed. After `initiate(2)` the same endpoint is
    // served.
    EXPECT_EQ(datagram(request(MessageId::tokenPassingPdu, 1, pollFrame())).type,
              static_cast<std::uint8_t>(MessageType::nak));
    EXPECT_EQ(datagram(initiate(2)).status, 0);
    EXPECT_EQ(hart::decodeFrame(datagram(request(MessageId::tokenPassingPdu, 3, pollFrame())).body, hart::Medium::ip)
                  .responseCode,
              0);

    // Garbage on TCP closes that connection only.
    asio::ip::tcp::socket rude(client);
    rude.connect({asio::ip::make_address("127.0.0.1"), server.port()});
    asio::write(rude, asio::buffer(std::string("GET / HTTP/1.0\r\n\r\n")));
    std::array<std::uint8_t, 16> ignored{};
    asio::error_code closed;
    // The server closes the connection, so the read ends with eof instead of blocking.
    rude.read_some(asio::buffer(ignored), closed);
    EXPECT_EQ(closed, asio::error::eof);
    EXPECT_EQ(exchange(request(MessageId::keepAlive, 4)).status, 0);

    // `stop()` is posted onto the server's own `io_context`. `run()` then returns and the thread
    // can be joined.
    asio::post(io, [&] { server.stop(); });
    serving.join();
}

}  // namespace
