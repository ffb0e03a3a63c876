// The HART-IP server on real sockets on loopback: no client, however it
// behaves, holds up another, plain or over TLS and DTLS; connections are
// capped and closed when they initiate no session in time or fall silent,
// plain or over TLS; accepting pauses while the process is out of descriptors.
#include "sim/hart_ip_server.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <asio/ssl.hpp>
#include <future>
#include <thread>

#include "link/dtls_channel.hpp"
#include "link/tls_psk.hpp"
#include "sim/sim_bench.hpp"

namespace {

using hart::ip::Message;
using hart::ip::MessageId;
using hart::ip::MessageType;
using namespace std::chrono_literals;

hart::Bytes request(MessageId id, std::uint16_t sequence, hart::Bytes body = {},
                    std::uint8_t version = hart::ip::version) {
    return hart::ip::encodeMessage(hart::ip::makeMessage(MessageType::request, id, sequence, std::move(body), version));
}

hart::Bytes initiate(std::uint16_t sequence, std::uint32_t inactivityMs = 60000,
                     std::uint8_t version = hart::ip::version) {
    return request(MessageId::sessionInitiate, sequence, hart::ip::encodeSessionInitiate({true, inactivityMs}),
                   version);
}

hart::Bytes poll(std::uint16_t sequence, std::uint8_t version = hart::ip::version) {
    hart::Frame frame;
    frame.address = hart::Address::shortForm(0);
    return request(MessageId::tokenPassingPdu, sequence, hart::encodeFrame(frame), version);
}

const asio::ip::address loopback = asio::ip::make_address("127.0.0.1");

// A client whose every wait has a deadline, so that a server that stalls fails the test instead of hanging it.
struct TcpClient {
    // A small receive buffer keeps the window small, so that the server's replies back up soon.
    explicit TcpClient(std::uint16_t port, int receiveBuffer = 0) : socket(io) {
        socket.open(asio::ip::tcp::v4());
        if (receiveBuffer > 0) {
            socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
        }
        socket.connect({loopback, port});
    }

    // From now on everything goes inside TLS: the handshake, within the deadline; false when it failed.
    bool secure(asio::ssl::context& context, std::chrono::milliseconds deadline) {
        tls.emplace(socket, context);
        std::optional<asio::error_code> result;
        tls->async_handshake(asio::ssl::stream_base::client, [&](const asio::error_code& error) { result = error; });
        return finish(result, deadline) && !*result;
    }

    // The operation on the socket, or inside TLS once secured.
    template <typename Operation>
    void onStream(Operation operation) {
        if (tls) {
            operation(*tls);
        } else {
            operation(socket);
        }
    }

    // Sends what the kernel takes within the deadline; false when the connection failed first.
    bool send(const hart::Bytes& bytes, std::chrono::milliseconds deadline) {
        std::optional<asio::error_code> result;
        onStream([&](auto& stream) {
            asio::async_write(stream, asio::buffer(bytes),
                              [&](const asio::error_code& error, std::size_t) { result = error; });
        });
        return finish(result, deadline) && !*result;
    }

    // The next message, or nothing when the deadline passed or the connection ended.
    std::optional<Message> receive(std::chrono::milliseconds deadline) {
        hart::Bytes message(hart::ip::headerSize);
        if (!readWithin(message, 0, deadline)) {
            return std::nullopt;
        }
        message.resize(static_cast<std::size_t>(message[6] << 8 | message[7]));
        if (!readWithin(message, hart::ip::headerSize, deadline)) {
            return std::nullopt;
        }
        return hart::ip::parseMessage(message).message;
    }

    std::optional<Message> exchange(const hart::Bytes& bytes, std::chrono::milliseconds deadline) {
        if (!send(bytes, deadline)) {
            return std::nullopt;
        }
        return receive(deadline);
    }

    // True when the server closes the connection within the deadline (what it sent first is read and dropped).
    bool closedWithin(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        std::array<std::uint8_t, 4096> buffer{};
        for (;;) {
            std::optional<asio::error_code> result;
            onStream([&](auto& stream) {
                stream.async_read_some(asio::buffer(buffer),
                                       [&](const asio::error_code& error, std::size_t) { result = error; });
            });
            if (!finish(result, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    until - std::chrono::steady_clock::now()))) {
                return false;
            }
            if (*result) {
                return *result == asio::error::eof || *result == asio::error::connection_reset ||
                       *result == asio::ssl::error::stream_truncated;
            }
        }
    }

    bool readWithin(hart::Bytes& message, std::size_t from, std::chrono::milliseconds deadline) {
        std::optional<asio::error_code> result;
        onStream([&](auto& stream) {
            asio::async_read(stream, asio::buffer(message.data() + from, message.size() - from),
                             [&](const asio::error_code& error, std::size_t) { result = error; });
        });
        return finish(result, deadline) && !*result;
    }

    // Runs the operation begun until it is done or the deadline passed; false (and cancelled) then.
    bool finish(const std::optional<asio::error_code>& result, std::chrono::milliseconds deadline) {
        io.restart();
        io.run_for(deadline);
        if (result) {
            return true;
        }
        socket.cancel();
        io.restart();
        io.run();
        return false;
    }

    asio::io_context io;
    asio::ip::tcp::socket socket;
    std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> tls;
};

struct UdpClient {
    explicit UdpClient(std::uint16_t port) : socket(io, {asio::ip::udp::v4(), 0}), server(loopback, port) {}

    // From now on every message goes inside DTLS: the handshake from this port, within the deadline; false when
    // it failed.
    bool secure(const devicelink::DtlsContext& context, std::chrono::milliseconds deadline) {
        dtls = std::make_unique<devicelink::DtlsChannel>(context);
        const auto until = std::chrono::steady_clock::now() + deadline;
        auto progress = dtls->advance();
        while (!progress.failure) {
            for (const auto& datagram : progress.datagrams) {
                sendRaw(datagram);
            }
            if (dtls->established()) {
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            const auto datagram = receiveFor(std::min(left, dtls->retransmitDue().value_or(left)));
            progress = datagram ? dtls->receive(*datagram) : dtls->retransmit();
        }
        return false;
    }

    // Sends a message without waiting for anything, inside DTLS once secured.
    void post(const hart::Bytes& message) { sendRaw(dtls && dtls->established() ? dtls->seal(message) : message); }
    // A datagram as it is; one the socket does not take is lost.
    void sendRaw(const hart::Bytes& datagram) {
        asio::error_code dropped;
        socket.send_to(asio::buffer(datagram), server, 0, dropped);
    }

    // Sent again every half second until answered, as a UDP client does: a flood may fill the server's socket.
    std::optional<Message> exchange(const hart::Bytes& bytes, std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            post(bytes);
            const auto again = std::chrono::steady_clock::now() + 500ms;
            for (auto now = std::chrono::steady_clock::now(); now < again; now = std::chrono::steady_clock::now()) {
                const auto datagram = receiveFor(std::chrono::duration_cast<std::chrono::milliseconds>(again - now));
                if (!datagram) {
                    break;
                }
                if (!dtls) {
                    return hart::ip::parseMessage(*datagram).message;
                }
                const auto progress = dtls->receive(*datagram);
                for (const auto& flight : progress.datagrams) {
                    sendRaw(flight);
                }
                if (!progress.messages.empty()) {
                    return hart::ip::parseMessage(progress.messages.front()).message;
                }
            }
        }
        return std::nullopt;
    }

    // The datagram sent again every half second until one comes back; none when none came within the deadline.
    std::optional<hart::Bytes> ask(const hart::Bytes& datagram, std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
            sendRaw(datagram);
            if (auto answer = receiveFor(std::min<std::chrono::milliseconds>(
                    500ms, std::chrono::duration_cast<std::chrono::milliseconds>(until - now)))) {
                return answer;
            }
        }
        return std::nullopt;
    }

    // The next datagram within the wait; none when nothing came.
    std::optional<hart::Bytes> receiveFor(std::chrono::milliseconds wait) {
        std::array<std::uint8_t, 2048> buffer{};
        std::optional<std::size_t> count;
        asio::ip::udp::endpoint from;
        socket.async_receive_from(asio::buffer(buffer), from, [&](const asio::error_code& error, std::size_t size) {
            if (!error) {
                count = size;
            }
        });
        io.restart();
        io.run_for(wait);
        if (!count) {
            socket.cancel();
            io.restart();
            io.run();
        }
        if (!count) {
            return std::nullopt;
        }
        return hart::Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*count));
    }

    asio::io_context io;
    asio::ip::udp::socket socket;
    asio::ip::udp::endpoint server;
    std::unique_ptr<devicelink::DtlsChannel> dtls;
};

// The server on a thread of its own, on the clock given; secured with the key when there is one.
struct ServedOnLoopback {
    explicit ServedOnLoopback(sim::ServiceLimits limits = {}, sim::Clock clock = sim::steadyClock(),
                              const devicelink::PresharedKey* key = nullptr)
        : server(io, bench.device, {"127.0.0.1", 0}, limits, std::move(clock), {}, {}, key) {
        serving = std::thread([this] { io.run(); });
    }
    ~ServedOnLoopback() {
        asio::post(io, [this] { server.stop(); });
        serving.join();
    }
    ServedOnLoopback(const ServedOnLoopback&) = delete;
    ServedOnLoopback& operator=(const ServedOnLoopback&) = delete;

    void onServerThread(const std::function<void()>& work) {
        std::promise<void> done;
        asio::post(io, [&] {
            work();
            done.set_value();
        });
        done.get_future().get();
    }

    support::SimBench bench;
    asio::io_context io;
    sim::HartIpServer server;
    std::thread serving;
};

// Each answer to the well-behaved clients comes within this while the
// hostile ones run: at worst the server answers a round of the others'
// pipelined requests first (78 per TCP client), tens of milliseconds unloaded
// on the sanitizer build. A server that waits for a hostile client misses it.
constexpr auto answerBound = 5000ms;

// Sessions plain or secured (the parameter): a secured one is open once its TLS (TCP) or DTLS (UDP) handshake
// is done.
class PlainOrSecured : public testing::TestWithParam<bool> {
protected:
    [[nodiscard]] bool secured() const { return GetParam(); }
    [[nodiscard]] std::uint8_t version() const { return secured() ? hart::ip::secureVersion : hart::ip::version; }
    [[nodiscard]] const devicelink::PresharedKey* serverKey() const { return secured() ? &key : nullptr; }

    // The initiate's status, and when secured the handshake after it; -1 when either failed.
    int open(TcpClient& client, std::uint32_t inactivityMs) {
        const auto answer = client.exchange(initiate(1, inactivityMs, version()), answerBound);
        if (!answer || answer->status != 0) {
            return answer ? answer->status : -1;
        }
        return !secured() || client.secure(tls, answerBound) ? 0 : -1;
    }
    int open(UdpClient& client) {
        const auto answer = client.exchange(initiate(1, 60000, version()), answerBound);
        if (!answer || answer->status != 0) {
            return answer ? answer->status : -1;
        }
        return !secured() || client.secure(dtls, answerBound) ? 0 : -1;
    }
    [[nodiscard]] hart::Bytes keepAlive() const { return request(MessageId::keepAlive, 2, {}, version()); }

    devicelink::PresharedKey key{"HART-IPClient", std::vector<std::uint8_t>(32, 0x5A)};
    asio::ssl::context tls = devicelink::securePskClientContext(key);
    devicelink::DtlsContext dtls{key, devicelink::PskRole::client};
};

// Secured, the hostile clients also stop in the middle of their handshakes, send garbage where TLS or DTLS
// records belong, and start handshakes by the hundred.
class HartIpServerHostileClients : public PlainOrSecured {
protected:
    // Initiates a secured session, passes the cookie exchange so that the server holds the handshake, and stops;
    // false when the server did not go along.
    // Each step is sent again until answered: the flooders may fill the server's socket.
    bool leaveHandshakeHanging(UdpClient& client) {
        if (!client.ask(initiate(1, 60000, hart::ip::secureVersion), answerBound)) {
            return false;
        }
        devicelink::DtlsChannel channel(dtls);
        const auto verify = client.ask(channel.advance().datagrams.front(), answerBound);
        if (!verify) {
            return false;
        }
        // The server's flight: it holds the handshake now.
        return client.ask(channel.receive(*verify).datagrams.front(), answerBound).has_value();
    }
};

INSTANTIATE_TEST_SUITE_P(PlainAndSecured, HartIpServerHostileClients, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& instance) {
                             return instance.param ? "Secured" : "Plain";
                         });

TEST_P(HartIpServerHostileClients, DoNotDelayAWellBehavedOne) {
    sim::ServiceLimits limits;
    limits.sessions = 40;  // the hostile clients' sessions and handshakes leave room for the good ones
    // Every audit record as it is made (the hostile clients make more than the log keeps), the server's last too.
    std::vector<hart::ip::AuditRecord> records;
    ServedOnLoopback served(limits, sim::steadyClock(), serverKey());
    const auto port = served.server.port();
    served.onServerThread([&] {
        auto& service = served.server.service();
        service.onAuditChange([&] { records.push_back(service.endedSessions().back()); });
    });

    // Opens a session, sends thousands of requests and never reads, through a small receive window.
    TcpClient neverReads(port, 4096);
    hart::Bytes flood;
    if (secured()) {
        ASSERT_EQ(open(neverReads, 60000), 0);
    } else {
        flood = initiate(1);
    }
    for (std::uint16_t sequence = 2; sequence < 10000; ++sequence) {
        const auto pdu = poll(sequence, version());
        flood.insert(flood.end(), pdu.begin(), pdu.end());
    }
    // The server reads on while its replies back up; a server that stops reading fails this first.
    EXPECT_TRUE(neverReads.send(flood, answerBound) || neverReads.closedWithin(answerBound));

    // Connect and send nothing.
    asio::io_context idle;
    std::vector<asio::ip::tcp::socket> silent;
    for (int i = 0; i < 20; ++i) {
        silent.emplace_back(idle).connect({loopback, port});
    }

    // Floods with pipelined requests as fast as the server answers.
    std::jthread tcpFlood([this, port](const std::stop_token& stop) {
        TcpClient flooder(port);
        if (open(flooder, 60000) != 0) {
            return;
        }
        hart::Bytes burst;
        for (std::uint16_t sequence = 2; sequence < 52; ++sequence) {
            const auto pdu = poll(sequence, version());
            burst.insert(burst.end(), pdu.begin(), pdu.end());
        }
        while (!stop.stop_requested() && flooder.send(burst, answerBound)) {
            for (int answer = 0; answer < 50; ++answer) {
                if (!flooder.receive(answerBound)) {
                    return;
                }
            }
        }
    });
    // Thousands of requests over UDP, the replies never read.
    UdpClient udpNeverReads(port);
    if (secured()) {
        ASSERT_EQ(open(udpNeverReads), 0);
    } else {
        udpNeverReads.post(initiate(1));
    }
    for (std::uint16_t sequence = 2; sequence < 3000; ++sequence) {
        udpNeverReads.post(poll(sequence, version()));
    }

    std::vector<std::unique_ptr<TcpClient>> hangingStreams;
    std::vector<std::unique_ptr<UdpClient>> hangingSenders;
    std::optional<TcpClient> garbageRecord;
    std::jthread handshakeAbuse;
    if (secured()) {
        for (int i = 0; i < 8; ++i) {
            // Initiates, takes the answer, sends the start of a ClientHello and nothing more.
            auto& stream = *hangingStreams.emplace_back(std::make_unique<TcpClient>(port));
            ASSERT_EQ(stream.exchange(initiate(1, 60000, version()), answerBound).value_or(Message{}).status, 0);
            ASSERT_TRUE(stream.send({0x16, 0x03, 0x01, 0x00, 0xC8, 0x01}, answerBound));
            ASSERT_TRUE(leaveHandshakeHanging(*hangingSenders.emplace_back(std::make_unique<UdpClient>(port))));
        }
        // A record after the handshake that does not decrypt.
        ASSERT_EQ(open(garbageRecord.emplace(port), 60000), 0);
        hart::Bytes record{0x17, 0x03, 0x03, 0x00, 0x40};
        record.resize(record.size() + 0x40, 0xA5);
        asio::write(garbageRecord->socket, asio::buffer(record));
        garbageRecord->tls.reset();  // the server's alert and its close come in the clear
        // While the good clients are served: connections whose handshake is garbage, and from one UDP port
        // initiates asked again, each followed by ClientHellos by the dozen without a cookie and garbage in place
        // of records; hundreds in all.
        handshakeAbuse = std::jthread([this, port](const std::stop_token& stop) {
            UdpClient sprayer(port);
            devicelink::DtlsChannel hello(dtls);
            const auto clientHello = hello.advance().datagrams.front();
            hart::Bytes garbage{0x16, 0xFE, 0xFD};
            garbage.resize(200, 0xA5);
            for (int round = 0; round < 25 && !stop.stop_requested(); ++round) {
                TcpClient nonsense(port);
                if (nonsense.exchange(initiate(1, 60000, version()), answerBound)) {
                    nonsense.send(hart::Bytes(2048, 0x5A), answerBound);
                    nonsense.closedWithin(answerBound);
                }
                // As fast as the server answers: the initiate, asked again, is answered after the last burst.
                sprayer.ask(initiate(1, 60000, version()), answerBound);
                for (int i = 0; i < 20; ++i) {
                    sprayer.sendRaw(clientHello);
                    sprayer.sendRaw(garbage);
                }
            }
        });
    }

    TcpClient tcp(port);
    UdpClient udp(port);
    ASSERT_EQ(open(tcp, 60000), 0);
    ASSERT_EQ(open(udp), 0);
    for (std::uint16_t sequence = 2; sequence < 40; ++sequence) {
        const auto overTcp = tcp.exchange(poll(sequence, version()), answerBound);
        ASSERT_TRUE(overTcp.has_value()) << "no TCP answer within " << answerBound.count() << " ms, request "
                                         << sequence;
        EXPECT_EQ(overTcp->sequence, sequence);
        EXPECT_EQ(hart::decodeFrame(overTcp->body, hart::Medium::ip).command, 0);
        const auto overUdp = udp.exchange(poll(sequence, version()), answerBound);
        ASSERT_TRUE(overUdp.has_value()) << "no UDP answer within " << answerBound.count() << " ms, request "
                                         << sequence;
        EXPECT_EQ(overUdp->sequence, sequence);
    }

    // More replies waited for the client that never read than the server keeps for one client: it was dropped.
    // So was the client whose record did not decrypt. Their audit records say they were aborted.
    EXPECT_TRUE(neverReads.closedWithin(answerBound));
    std::vector<std::uint16_t> droppedPorts{neverReads.socket.local_endpoint().port()};
    if (garbageRecord) {
        EXPECT_TRUE(garbageRecord->closedWithin(answerBound)) << "a record that did not decrypt";
        droppedPorts.push_back(garbageRecord->socket.local_endpoint().port());
    }
    std::vector<hart::ip::AuditRecord> made;
    served.onServerThread([&] { made = records; });
    for (const auto droppedPort : droppedPorts) {
        SCOPED_TRACE(droppedPort);
        const auto dropped = std::find_if(made.begin(), made.end(),
                                          [&](const auto& record) { return record.clientPort == droppedPort; });
        ASSERT_NE(dropped, made.end());
        EXPECT_EQ(dropped->sessionStatus, hart::ip::sessionAborted | (secured() ? 0 : hart::ip::insecureSession));
        EXPECT_NE(dropped->disconnectTime, 0U);
    }
}

// The same limits whether sessions are plain or secured.
class HartIpServerLimits : public PlainOrSecured {};

INSTANTIATE_TEST_SUITE_P(PlainAndSecured, HartIpServerLimits, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& instance) { return instance.param ? "Tls" : "Plain"; });

// Closing happens on the server's 100 ms tick; the clock it reads is the test's.
TEST_P(HartIpServerLimits, ClosesConnectionsBeyondTheCapWithoutASessionOrFallenSilent) {
    support::ManualClock time;
    sim::ServiceLimits limits;
    limits.connections = 3;
    limits.initiateTime = 5s;
    limits.shortestInactivity = 1s;
    ServedOnLoopback served(limits, time.clock(), serverKey());
    const auto port = served.server.port();
    const auto advanceTo = [&](std::chrono::milliseconds now) { served.onServerThread([&] { time.now = now; }); };

    TcpClient silent(port);
    TcpClient shortSession(port);
    TcpClient longSession(port);
    ASSERT_EQ(open(shortSession, 2000), 0);
    ASSERT_EQ(open(longSession, 10000), 0);
    TcpClient beyondTheCap(port);
    EXPECT_TRUE(beyondTheCap.closedWithin(answerBound));

    advanceTo(2001ms);
    EXPECT_TRUE(shortSession.closedWithin(answerBound)) << "idle past its inactivity time";
    TcpClient next(port);  // a place came free
    EXPECT_EQ(open(next, 60000), 0);

    advanceTo(5001ms);
    EXPECT_TRUE(silent.closedWithin(answerBound)) << "no session initiated in time";
    EXPECT_EQ(longSession.exchange(keepAlive(), answerBound).value_or(Message{}).status, 0);
    EXPECT_EQ(next.exchange(keepAlive(), answerBound).value_or(Message{}).status, 0);
}

// Lowers the soft limit of open descriptors for a test, and puts it back.
struct DescriptorLimit {
    explicit DescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    // The lowest descriptor free now: a new one takes it (the limit bounds descriptor numbers, not their count).
    static rlim_t lowestFree() {
        const int probe = dup(0);
        close(probe);
        return static_cast<rlim_t>(probe);
    }

    rlimit saved{};
};

// Everything on this thread's one io_context: the handlers it runs are the server's work.
TEST(HartIpServer, PausesAcceptingWhileOutOfDescriptorsAndSaysSoOnce) {
    support::SimBench bench;
    asio::io_context io;
    std::vector<std::string> notices;
    sim::HartIpServer server(io, bench.device, {"127.0.0.1", 0}, {}, sim::steadyClock(),
                             [&](const std::string& notice) { notices.push_back(notice); });
    // The sanitizers' type checks need a descriptor the first time they see a type: the server's paths are
    // walked once (a connection served, the text of the error) while descriptors are plenty.
    asio::ip::tcp::socket first(io);
    first.connect({loopback, server.port()});
    io.run_for(200ms);
    first.close();
    io.run_for(200ms);
    EXPECT_FALSE(std::error_code(EMFILE, std::system_category()).message().empty());

    std::vector<asio::ip::tcp::socket> clients;
    for (int i = 0; i < 16; ++i) {
        clients.emplace_back(io).open(asio::ip::tcp::v4());
    }
    std::size_t handlers = 0;
    {
        // Room for two accepted connections at most; the kernel completes the other connects without the server.
        // Nothing here may need a descriptor of its own, a failed check's message included: checks come after.
        const DescriptorLimit limit(DescriptorLimit::lowestFree() + 2);
        for (auto& client : clients) {
            asio::error_code ignored;
            client.connect({loopback, server.port()}, ignored);
        }
        handlers = io.run_for(500ms);
    }
    EXPECT_LT(handlers, 50U) << "accepting spun while out of descriptors";
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices.front(), "cannot accept connections (" +
                                   std::make_error_code(std::errc::too_many_files_open).message() +
                                   "); accepting again when a connection closes, or in a second");

    // The clients go; their connections close and the ones left waiting are accepted.
    clients.clear();
    asio::ip::tcp::socket client(io);
    client.connect({loopback, server.port()});
    const auto message = initiate(1);
    hart::Bytes answer(message.size());
    asio::async_write(client, asio::buffer(message), [](const asio::error_code&, std::size_t) {});
    bool answered = false;
    asio::async_read(client, asio::buffer(answer),
                     [&](const asio::error_code& error, std::size_t) { answered = !error; });
    io.run_for(answerBound);
    EXPECT_TRUE(answered);
    EXPECT_EQ(notices.size(), 2U);
    EXPECT_EQ(notices.back(), "accepting connections again");
    server.stop();
}

// A reply leaves within the handler of its request, with no timer in between.
TEST(HartIpServer, SendsAUdpReplyAtOnce) {
    support::SimBench bench;
    asio::io_context io;
    sim::HartIpServer server(io, bench.device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    asio::ip::udp::socket client(io, {asio::ip::udp::v4(), 0});
    client.send_to(asio::buffer(initiate(1)), {loopback, server.port()});
    EXPECT_EQ(io.run_one(), 1U);
    EXPECT_GT(client.available(), 0U);
    server.stop();
}

}  // namespace
