// Our HART-IP client against our server over TLS (TCP) and DTLS (UDP) on
// loopback: the key and identity decide, each version mismatch is said in
// words, a handshake left hanging gives its session slot back, and the audit
// log tells what happened.
#include <gtest/gtest.h>
#include <poll.h>

#include <future>
#include <thread>

#include "link/hart_ip_client.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/sim_bench.hpp"

namespace {

using namespace std::chrono_literals;
namespace ip = hart::ip;

using Protocol = devicelink::HartIpClient::Protocol;

const std::vector<std::uint8_t> serverKey(32, 0x5A);
constexpr auto identity = "HART-IPClient";

// A server with the key (or without one) on its own thread, on the test's clock.
struct SecuredServer {
    explicit SecuredServer(Protocol over, bool keyed = true, std::size_t sessions = 8) : protocol(over) {
        sim::ServiceLimits limits;
        limits.sessions = sessions;
        sim::SecurityPolicy security;
        security.keyed = keyed;
        security.handshakeTime = 2s;
        server.emplace(io, bench.device, sim::ListenAddress{"127.0.0.1", 0}, limits, time.clock(),
                       sim::HartIpServer::Notice{}, security, keyed ? &key : nullptr);
        serving = std::thread([this] { io.run(); });
    }
    ~SecuredServer() {
        asio::post(io, [this] { server->stop(); });
        serving.join();
    }
    SecuredServer(const SecuredServer&) = delete;
    SecuredServer& operator=(const SecuredServer&) = delete;

    void onServerThread(const std::function<void()>& work) {
        std::promise<void> done;
        asio::post(io, [&] {
            work();
            done.set_value();
        });
        done.get_future().get();
    }
    std::size_t openSessions() {
        std::size_t open = 0;
        onServerThread([&] { open = server->sessions(); });
        return open;
    }
    std::unique_ptr<devicelink::HartIpClient> client(std::optional<devicelink::PresharedKey> clientKey) {
        return std::make_unique<devicelink::HartIpClient>("127.0.0.1", server->port(), protocol, 2000ms, "hart-ips",
                                                          std::move(clientKey));
    }
    // The message a client that cannot open its session fails with.
    std::string refusal(std::optional<devicelink::PresharedKey> clientKey) {
        try {
            client(std::move(clientKey));
        } catch (const devicelink::LinkError& error) {
            return error.what();
        }
        return "a session";
    }

    Protocol protocol;
    support::SimBench bench;
    support::ManualClock time;
    devicelink::PresharedKey key{identity, serverKey};
    asio::io_context io;
    std::optional<sim::HartIpServer> server;
    std::thread serving;
};

hart::Frame commandZero() {
    hart::Frame frame;
    frame.address = hart::Address::shortForm(0);
    return frame;
}

class SecuredLink : public testing::TestWithParam<Protocol> {};

INSTANTIATE_TEST_SUITE_P(OverTcpAndUdp, SecuredLink, testing::Values(Protocol::tcp, Protocol::udp),
                         [](const testing::TestParamInfo<Protocol>& instance) {
                             return instance.param == Protocol::tcp ? "Tls" : "Dtls";
                         });

TEST_P(SecuredLink, TheRightKeyOpensASessionThatCarriesFrames) {
    SecuredServer served(GetParam());
    const auto client = served.client(devicelink::PresharedKey(identity, serverKey));
    const auto reply = client->exchange(commandZero(), 2000ms);
    ASSERT_TRUE(reply.has_value());
    const auto frame = hart::decodeFrame(*reply, hart::Medium::ip);
    EXPECT_EQ(frame.command, 0);
    EXPECT_EQ(frame.responseCode, 0);
}

TEST_P(SecuredLink, RefusalsAreSaidInWords) {
    struct Case {
        const char* what;
        bool keyedServer;
        std::optional<devicelink::PresharedKey> clientKey;
        std::string message;
    };
    auto wrongKey = serverKey;
    wrongKey.back() ^= 1U;
    const std::vector<Case> cases{
        {"wrong key", true, devicelink::PresharedKey(identity, wrongKey),
         "the server refused the key for identity HART-IPClient"},
        {"wrong identity", true, devicelink::PresharedKey("someone-else", serverKey),
         "the server refused the key for identity someone-else"},
        {"plain client, secured server", true, std::nullopt,
         "the server takes only secured sessions (HART-IP v2); use hart-ips:// with --psk-identity and --psk-file"},
        {"secured client, plain server", false, devicelink::PresharedKey(identity, serverKey),
         "the server has no secured sessions set up (it serves HART-IP v1 only); use hart-ip://"},
    };
    for (const auto& c : cases) {
        SecuredServer served(GetParam(), c.keyedServer);
        EXPECT_EQ(served.refusal(c.clientKey), "cannot connect to hart-ips: " + c.message) << c.what;
    }
}

hart::Bytes secureInitiate(std::uint16_t sequence = 1) {
    return ip::encodeMessage(ip::makeMessage(ip::MessageType::request, ip::MessageId::sessionInitiate, sequence,
                                             ip::encodeSessionInitiate({true, 60000}), ip::secureVersion));
}

TEST_P(SecuredLink, AHandshakeLeftHangingGivesItsSlotBack) {
    SecuredServer served(GetParam(), true, 1);
    asio::io_context io;
    asio::ip::tcp::socket hangingStream(io);
    asio::ip::udp::socket hangingSender(io);
    std::array<std::uint8_t, 13> answer{};
    if (GetParam() == Protocol::tcp) {
        // Initiates, takes the answer, sends the start of a ClientHello and nothing more.
        hangingStream.connect({asio::ip::make_address("127.0.0.1"), served.server->port()});
        asio::write(hangingStream, asio::buffer(secureInitiate()));
        asio::read(hangingStream, asio::buffer(answer));
        ASSERT_EQ(answer[3], 0) << "the initiate was not taken";
        asio::write(hangingStream, asio::buffer(std::array<std::uint8_t, 6>{0x16, 0x03, 0x01, 0x00, 0xC8, 0x01}));
    } else {
        // Initiates, passes the cookie exchange, and never sends its key exchange.
        hangingSender.connect({asio::ip::make_address("127.0.0.1"), served.server->port()});
        hangingSender.send(asio::buffer(secureInitiate()));
        hangingSender.receive(asio::buffer(answer));
        ASSERT_EQ(answer[3], 0) << "the initiate was not taken";
        const devicelink::PresharedKey key(identity, serverKey);
        const devicelink::DtlsContext context(key, devicelink::PskRole::client);
        devicelink::DtlsChannel channel(context);
        hangingSender.send(asio::buffer(channel.advance().datagrams.front()));
        std::array<std::uint8_t, 2048> datagram{};
        const auto verify = hangingSender.receive(asio::buffer(datagram));
        hangingSender.send(asio::buffer(channel.receive(hart::ByteView(datagram.data(), verify)).datagrams.front()));
        hangingSender.receive(asio::buffer(datagram));  // the server's flight: it holds the handshake now
    }

    EXPECT_EQ(served.refusal(devicelink::PresharedKey(identity, serverKey)),
              "cannot connect to hart-ips: the server refused the session: all sessions in use");
    served.onServerThread([&] { served.time.now += 2001ms; });
    if (GetParam() == Protocol::tcp) {
        // The server closes the hanging connection on its next tick.
        std::array<std::uint8_t, 16> rest{};
        asio::error_code closed;
        hangingStream.read_some(asio::buffer(rest), closed);
        EXPECT_EQ(closed, asio::error::eof);
    } else {
        // Nothing tells a UDP sender; the server's next tick ends the session.
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (served.openSessions() != 0 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_NO_THROW(served.client(devicelink::PresharedKey(identity, serverKey)));
}

// Waits at most two seconds for something to read on the socket.
bool readable(int descriptor) {
    pollfd waiting{descriptor, POLLIN, 0};
    return ::poll(&waiting, 1, 2000) == 1;
}

// The first flight of a server that takes the initiate and then answers the ClientHello with a ServerHello
// choosing a cipher suite the client never offered (none at all), as a TLS record and as a DTLS one.
hart::Bytes helloWithoutCipher(Protocol over) {
    hart::Bytes body{0x03, 0x03};
    if (over == Protocol::udp) {
        body = {0xFE, 0xFD};
    }
    // The server's random, then no session id, cipher suite 0 and no compression.
    body.resize(body.size() + 32, 0x11);
    body.insert(body.end(), {0x00, 0x00, 0x00, 0x00});
    const auto length = static_cast<std::uint8_t>(body.size());
    hart::Bytes message{0x02, 0x00, 0x00, length};
    if (over == Protocol::udp) {
        // Message sequence 0, one fragment holding all of it.
        message.insert(message.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, length});
    }
    message.insert(message.end(), body.begin(), body.end());
    hart::Bytes record{0x16, 0x03, 0x03};
    if (over == Protocol::udp) {
        record = {0x16, 0xFE, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0};  // epoch 0, sequence 0
    }
    record.insert(record.end(), {0x00, static_cast<std::uint8_t>(message.size())});
    record.insert(record.end(), message.begin(), message.end());
    return record;
}

hart::Bytes initiateAnswer(hart::ByteView request) {
    return ip::encodeMessage(ip::makeResponse(ip::parseMessage(request).message, ip::Status::success,
                                              ip::encodeSessionInitiate({true, 60000})));
}

// A handshake that fails on the client's side names the security of its link: TLS over TCP, DTLS over UDP.
TEST_P(SecuredLink, AFailedHandshakeNamesTheLinksSecurity) {
    asio::io_context io;
    const asio::ip::address loopback = asio::ip::make_address("127.0.0.1");
    asio::ip::tcp::acceptor acceptor(io, {loopback, 0});
    asio::ip::udp::socket datagrams(io, {loopback, 0});
    const auto port =
        GetParam() == Protocol::tcp ? acceptor.local_endpoint().port() : datagrams.local_endpoint().port();
    // Every wait of the fake server is bounded, so that a client that does something else fails the test only.
    std::thread fakeServer([&] {
        std::array<std::uint8_t, 2048> received{};
        if (GetParam() == Protocol::tcp) {
            if (!readable(acceptor.native_handle())) {
                return;
            }
            auto stream = acceptor.accept();
            hart::Bytes request(13);
            if (!readable(stream.native_handle()) || asio::read(stream, asio::buffer(request)) != request.size()) {
                return;
            }
            asio::write(stream, asio::buffer(initiateAnswer(request)));
            asio::error_code ignored;
            if (readable(stream.native_handle()) && stream.read_some(asio::buffer(received), ignored) > 0) {
                asio::write(stream, asio::buffer(helloWithoutCipher(Protocol::tcp)), ignored);
                readable(stream.native_handle());  // the client's alert, or its close
            }
            return;
        }
        asio::ip::udp::endpoint client;
        if (!readable(datagrams.native_handle())) {
            return;
        }
        const auto count = datagrams.receive_from(asio::buffer(received), client);
        datagrams.send_to(asio::buffer(initiateAnswer(hart::ByteView(received.data(), count))), client);
        if (readable(datagrams.native_handle())) {
            datagrams.receive_from(asio::buffer(received), client);
            datagrams.send_to(asio::buffer(helloWithoutCipher(Protocol::udp)), client);
        }
    });
    std::string failure = "a session";
    try {
        devicelink::HartIpClient client("127.0.0.1", port, GetParam(), 2000ms, "hart-ips",
                                        devicelink::PresharedKey(identity, serverKey));
    } catch (const devicelink::LinkError& error) {
        failure = error.what();
    }
    fakeServer.join();
    EXPECT_EQ(failure, std::string("cannot connect to hart-ips: the ") +
                           (GetParam() == Protocol::tcp ? "TLS" : "DTLS") +
                           " handshake failed (the server offered nothing this client takes)");
}

// The next datagram within two seconds; none when nothing came.
std::optional<hart::Bytes> receiveWithin(asio::ip::udp::socket& socket) {
    if (!readable(socket.native_handle())) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 2048> buffer{};
    const auto count = socket.receive(asio::buffer(buffer));
    return hart::Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
}

// A UDP client whose initiate answer was lost asks again in plaintext, while the server takes only DTLS from
// it: the server answers again, and the handshake that follows opens the one session it holds a slot for.
// The same when the client had begun a handshake already (the server held its state) and starts over.
TEST(SecuredLinkDtls, AnInitiateAskedAgainBeforeTheHandshakeIsAnsweredAgain) {
    for (const bool handshakeBegun : {false, true}) {
        SCOPED_TRACE(handshakeBegun ? "the client had begun a handshake" : "the answer was lost");
        SecuredServer served(Protocol::udp, true, 1);
        asio::io_context io;
        asio::ip::udp::socket sender(io);
        sender.connect({asio::ip::make_address("127.0.0.1"), served.server->port()});
        const devicelink::PresharedKey key(identity, serverKey);
        const devicelink::DtlsContext context(key, devicelink::PskRole::client);
        sender.send(asio::buffer(secureInitiate(1)));
        ASSERT_TRUE(receiveWithin(sender).has_value()) << "no answer to the first initiate";
        if (handshakeBegun) {
            devicelink::DtlsChannel abandoned(context);
            sender.send(asio::buffer(abandoned.advance().datagrams.front()));
            const auto verify = receiveWithin(sender);
            ASSERT_TRUE(verify.has_value());
            sender.send(asio::buffer(abandoned.receive(*verify).datagrams.front()));
        }

        sender.send(asio::buffer(secureInitiate(2)));
        std::optional<ip::Message> answer;
        // What is left of the abandoned handshake's flight comes first.
        while (const auto datagram = receiveWithin(sender)) {
            const auto parsed = ip::parseMessage(*datagram);
            if (parsed.outcome == ip::ParseResult::Outcome::message) {
                answer = parsed.message;
                break;
            }
        }
        ASSERT_TRUE(answer.has_value()) << "the initiate asked again was not answered";
        EXPECT_EQ(answer->sequence, 2);
        EXPECT_EQ(answer->status, 0);
        EXPECT_EQ(answer->version, ip::secureVersion);

        devicelink::DtlsChannel channel(context);
        auto progress = channel.advance();
        for (int flight = 0; flight < 8 && !channel.established() && !progress.failure; ++flight) {
            for (const auto& datagram : progress.datagrams) {
                sender.send(asio::buffer(datagram));
            }
            const auto datagram = receiveWithin(sender);
            ASSERT_TRUE(datagram.has_value()) << "the handshake stalled";
            progress = channel.receive(*datagram);
        }
        for (const auto& datagram : progress.datagrams) {
            sender.send(asio::buffer(datagram));
        }
        ASSERT_FALSE(progress.failure.has_value());
        ASSERT_TRUE(channel.established());
        sender.send(asio::buffer(channel.seal(ip::encodeMessage(
            ip::makeMessage(ip::MessageType::request, ip::MessageId::keepAlive, 3, {}, ip::secureVersion)))));
        std::vector<hart::Bytes> messages;
        while (messages.empty()) {
            const auto datagram = receiveWithin(sender);
            ASSERT_TRUE(datagram.has_value()) << "no answer inside DTLS";
            messages = channel.receive(*datagram).messages;
        }
        const auto keptAlive = ip::parseMessage(messages.front()).message;
        EXPECT_EQ(keptAlive.sequence, 3);
        EXPECT_EQ(keptAlive.status, 0);
        EXPECT_EQ(served.openSessions(), 1U);
    }
}

TEST_P(SecuredLink, TheAuditLogTellsHowSessionsWent) {
    SecuredServer served(GetParam());
    {
        const auto writer = served.client(devicelink::PresharedKey(identity, serverKey));
        auto tagWrite = served.bench.codec.requestFrame(
            served.bench.codec.transaction(18, served.bench.codec.transactionNumbers(18).front()),
            served.bench.device.address());
        ASSERT_TRUE(writer->exchange(tagWrite, 2000ms).has_value());
    }
    static_cast<void>(served.refusal(devicelink::PresharedKey(identity, std::vector<std::uint8_t>(32, 0x01))));
    const auto reader = served.client(devicelink::PresharedKey(identity, serverKey));
    const auto log = reader->readAuditLog(0, 16);
    ASSERT_EQ(log.records.size(), 3U);
    EXPECT_EQ(log.records[0].sessionStatus, ip::writesOccurred);
    EXPECT_EQ(log.records[0].changesAtEnd, log.records[0].changesAtStart + 1);
    EXPECT_EQ(log.records[1].sessionStatus, ip::badSessionInitiate | ip::sessionAborted);
    EXPECT_EQ(log.records[2].sessionStatus, 0);
    EXPECT_EQ(log.records[2].clientIpv4, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(log.records[2].serverPort, served.server->port());
    EXPECT_EQ(log.serverStatus, 0);
}

}  // namespace
