// The HART-IP server on real sockets on loopback: no client, however it
// behaves, holds up another; connections are capped and closed when they
// initiate no session in time or fall silent, plain or over TLS; accepting
// pauses while the process is out of descriptors.
#include "sim/hart_ip_server.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <asio/ssl.hpp>
#include <future>
#include <thread>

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

hart::Bytes poll(std::uint16_t sequence) {
    hart::Frame frame;
    frame.address = hart::Address::shortForm(0);
    return request(MessageId::tokenPassingPdu, sequence, hart::encodeFrame(frame));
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

    // Sent again every half second until answered, as a UDP client does: a flood may fill the server's socket.
    std::optional<Message> exchange(const hart::Bytes& bytes, std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            socket.send_to(asio::buffer(bytes), server);
            std::array<std::uint8_t, 512> buffer{};
            std::optional<std::size_t> count;
            asio::ip::udp::endpoint from;
            socket.async_receive_from(asio::buffer(buffer), from, [&](const asio::error_code& error, std::size_t size) {
                if (!error) {
                    count = size;
                }
            });
            io.restart();
            io.run_for(500ms);
            if (count) {
                return hart::ip::parseMessage(hart::ByteView(buffer.data(), *count)).message;
            }
            socket.cancel();
            io.restart();
            io.run();
        }
        return std::nullopt;
    }

    asio::io_context io;
    asio::ip::udp::socket socket;
    asio::ip::udp::endpoint server;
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

TEST(HartIpServer, HostileClientsDoNotDelayAWellBehavedOne) {
    ServedOnLoopback served;
    const auto port = served.server.port();

    // Opens a session, sends thousands of requests and never reads, through a small receive window.
    TcpClient neverReads(port, 4096);
    hart::Bytes flood = initiate(1);
    for (std::uint16_t sequence = 2; sequence < 10000; ++sequence) {
        const auto pdu = poll(sequence);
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
    std::jthread tcpFlood([port](const std::stop_token& stop) {
        TcpClient flooder(port);
        flooder.exchange(initiate(1), answerBound);
        hart::Bytes burst;
        for (std::uint16_t sequence = 2; sequence < 52; ++sequence) {
            const auto pdu = poll(sequence);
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
    asio::ip::udp::socket udpNeverReads(idle, {asio::ip::udp::v4(), 0});
    const asio::ip::udp::endpoint to(loopback, port);
    udpNeverReads.send_to(asio::buffer(initiate(1)), to);
    for (std::uint16_t sequence = 2; sequence < 3000; ++sequence) {
        asio::error_code dropped;
        udpNeverReads.send_to(asio::buffer(poll(sequence)), to, 0, dropped);
    }

    TcpClient tcp(port);
    UdpClient udp(port);
    ASSERT_EQ(tcp.exchange(initiate(1), answerBound).value_or(Message{}).type,
              static_cast<std::uint8_t>(MessageType::response));
    ASSERT_EQ(udp.exchange(initiate(1), answerBound).value_or(Message{}).type,
              static_cast<std::uint8_t>(MessageType::response));
    for (std::uint16_t sequence = 2; sequence < 40; ++sequence) {
        const auto overTcp = tcp.exchange(poll(sequence), answerBound);
        ASSERT_TRUE(overTcp.has_value()) << "no TCP answer within " << answerBound.count() << " ms, request "
                                         << sequence;
        EXPECT_EQ(overTcp->sequence, sequence);
        EXPECT_EQ(hart::decodeFrame(overTcp->body, hart::Medium::ip).command, 0);
        const auto overUdp = udp.exchange(poll(sequence), answerBound);
        ASSERT_TRUE(overUdp.has_value()) << "no UDP answer within " << answerBound.count() << " ms, request "
                                         << sequence;
        EXPECT_EQ(overUdp->sequence, sequence);
    }

    // More replies waited for the client that never read than the server keeps for one client: it was dropped.
    EXPECT_TRUE(neverReads.closedWithin(answerBound));
}

// The same limits whether sessions are plain or secured (the parameter): a secured session is open once
// its TLS handshake is done.
class HartIpServerLimits : public testing::TestWithParam<bool> {
protected:
    [[nodiscard]] bool secured() const { return GetParam(); }
    [[nodiscard]] std::uint8_t version() const { return secured() ? hart::ip::secureVersion : hart::ip::version; }
    [[nodiscard]] const devicelink::PresharedKey* serverKey() const { return secured() ? &key : nullptr; }

    // The initiate's status, and over TLS the handshake after it; -1 when either failed.
    int open(TcpClient& client, std::uint32_t inactivityMs) {
        const auto answer = client.exchange(initiate(1, inactivityMs, version()), answerBound);
        if (!answer || answer->status != 0) {
            return answer ? answer->status : -1;
        }
        return !secured() || client.secure(tls, answerBound) ? 0 : -1;
    }
    hart::Bytes keepAlive() const { return request(MessageId::keepAlive, 2, {}, version()); }

    devicelink::PresharedKey key{"HART-IPClient", std::vector<std::uint8_t>(32, 0x5A)};
    asio::ssl::context tls = devicelink::securePskClientContext(key);
};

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
