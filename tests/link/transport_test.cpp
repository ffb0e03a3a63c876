/*
 * Tests device-URL parsing, the in-process simulator transport and HartIpClient over TCP and UDP.
 * The servers are the simulator's HartIpServer, a hand-written TCP server and a hand-written UDP
 * server. ServedSimulator and RestartableServer run an io_context on their own thread, and each
 * query of server state is posted to that thread, with the test blocking on a promise for the
 * result. That is why session counts are read where the server's handlers run. Client errors are
 * checked as LinkError, and the text of bad URLs or state files as refhost::BadInput.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include "connect/device_url.hpp"
#include "link/hart_ip_client.hpp"
#include "refhost/bad_input.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/sim_bench.hpp"
#include "sim/simulator_transport.hpp"
#include "support/scratch.hpp"

namespace {

using namespace std::chrono_literals;
using devicelink::DeviceUrl;

// An omitted port becomes 5094 and an IPv6 host loses its brackets. The "s" after hart-ip sets
// secured, and text always keeps the input unchanged. A sim URL carries only its optional state
// file.
TEST(DeviceUrl, NamesEachKindOfDevice) {
    struct Case {
        std::string text;
        DeviceUrl::Kind kind;
        std::string stateFile;
        std::string host;
        std::uint16_t port;
        bool secured = false;
    };
    const std::vector<Case> cases{
        {"sim", DeviceUrl::Kind::simulator, "", "", 0},
        {"sim:state.json", DeviceUrl::Kind::simulator, "state.json", "", 0},
        {"hart-ip://127.0.0.1", DeviceUrl::Kind::hartIpTcp, "", "127.0.0.1", 5094},
        {"hart-ip://bench.local:20004", DeviceUrl::Kind::hartIpTcp, "", "bench.local", 20004},
        {"hart-ip+udp://10.0.0.7:1", DeviceUrl::Kind::hartIpUdp, "", "10.0.0.7", 1},
        {"hart-ip://[::1]:5094", DeviceUrl::Kind::hartIpTcp, "", "::1", 5094},
        {"hart-ip+udp://[fe80::7]", DeviceUrl::Kind::hartIpUdp, "", "fe80::7", 5094},
        {"hart-ips://10.0.0.7", DeviceUrl::Kind::hartIpTcp, "", "10.0.0.7", 5094, true},
        {"hart-ips+udp://[::1]:20004", DeviceUrl::Kind::hartIpUdp, "", "::1", 20004, true},
    };
    for (const auto& c : cases) {
        const auto url = devicelink::parseDeviceUrl(c.text);
        EXPECT_EQ(url.kind, c.kind) << c.text;
        EXPECT_EQ(url.stateFile, c.stateFile) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.secured, c.secured) << c.text;
        EXPECT_EQ(url.text, c.text);
    }
}

// Messages are matched as substrings, so some cases give only the reason and leave out the "device
// …:" prefix.
TEST(DeviceUrl, RefusesWhatNamesNoDevice) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"",
         "device \"\": not a device; use sim, sim:FILE, hart-ip://HOST[:PORT], hart-ip+udp://HOST[:PORT], "
         "hart-ips://HOST[:PORT], hart-ips+udp://HOST[:PORT] or serial:PATH"},
        {"serial:", "device serial:: no port after \"serial:\""},
        {"simulator", "device simulator: not a device"},
        {"sim:", "device sim:: no state file after \"sim:\""},
        {"hart-ip://", "device hart-ip://: no host name before the port"},
        {"hart-ip://:5094", "no host name before the port"},
        {"hart-ip://host:", "device hart-ip://host:: the port must be a number from 1 to 65535"},
        {"hart-ip://host:0", "the port must be a number from 1 to 65535"},
        {"hart-ip://host:65536", "the port must be a number from 1 to 65535"},
        {"hart-ip+udp://host:50x", "the port must be a number from 1 to 65535"},
        {"hart-ip://host:5094/x", "nothing may follow HOST[:PORT]"},
        {"hart-ip://::1:5094", "an IPv6 address goes in brackets, [ADDRESS]:PORT"},
        {"hart-ip://[::1:5094", "the [ before an IPv6 address is not closed"},
        {"hart-ip://[::1]5094", "only :PORT may follow the ] of an IPv6 address"},
        {"hart-ip://[]:5094", "no host name before the port"},
        {"hart-ip://[::1]:70000", "the port must be a number from 1 to 65535"},
        {"http://host", "not a device"},
    };
    for (const auto& [text, message] : cases) {
        try {
            devicelink::parseDeviceUrl(text);
            ADD_FAILURE() << text << " was taken";
        } catch (const refhost::BadInput& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
}

hart::Frame poll(std::uint8_t address = 0) {
    hart::Frame frame;
    frame.address = hart::Address::shortForm(address);
    return frame;
}

// On nullopt it fails the test and returns a default frame. The caller's comparisons then fail
// instead of dereferencing an empty optional.
hart::Frame reply(const std::optional<hart::Bytes>& bytes) {
    EXPECT_TRUE(bytes.has_value());
    return bytes ? hart::decodeFrame(*bytes, hart::Medium::ip) : hart::Frame{};
}

// Only the first answer is delayed, by 800 ms, which is longer than the 500 ms allowed, so that
// exchange gets nothing. The next exchange is answered at once, and short address 7 has no device
// to answer.
TEST(SimulatorTransport, AnswersInProcessAndTreatsATooLateReplyAsNone) {
    sim::Options options;
    options.faults.delayedAnswers = 1;
    options.faults.delay = 800ms;
    support::SimBench bench(options);
    devicelink::SimulatorTransport transport(bench.device, "sim");
    EXPECT_FALSE(transport.exchange(poll(), 500ms).has_value());
    const auto answer = reply(transport.exchange(poll(), 1000ms));
    EXPECT_EQ(answer.command, 0);
    EXPECT_EQ(answer.responseCode, 0);
    EXPECT_FALSE(transport.exchange(poll(7), 1000ms).has_value());
    EXPECT_EQ(transport.name(), "sim");
}

// After a transport has been opened and dropped, the state file exists. Once the file is damaged,
// opening again fails with BadInput instead of starting afresh.
TEST(SimulatorTransport, KeepsItsStateFileBetweenRuns) {
    support::ScratchDirectory scratch;
    const auto file = scratch.path() / "device.json";
    const auto url = devicelink::parseDeviceUrl("sim:" + file.string());
    support::LoadedDevice host;
    { devicelink::openTransport(url, host.component, 1000ms); }
    EXPECT_TRUE(std::filesystem::exists(file));
    std::ofstream(file) << "{ damaged";
    EXPECT_THROW(devicelink::openTransport(url, host.component, 1000ms), refhost::BadInput);
}

// The simulator served over loopback on a free port, for the length of a test.
struct ServedSimulator {
    // Port 0 lets the system pick a free port. Members initialise in declaration order, so bench
    // and io must stay declared before server, which uses both.
    explicit ServedSimulator(sim::Options options = {}, sim::ServiceLimits limits = {})
        : bench(std::move(options)), server(io, bench.device, {"127.0.0.1", 0}, limits, sim::steadyClock()) {
        serving = std::thread([this] { io.run(); });
    }
    ~ServedSimulator() {
        // stop runs on the server's thread, after which io.run() returns and the join finishes.
        asio::post(io, [this] { server.stop(); });
        serving.join();
    }
    // Blocks the caller until the io thread has read the count, so it must not be called from the
    // io thread itself.
    std::size_t sessions() {
        std::promise<std::size_t> count;
        asio::post(io, [&] { count.set_value(server.sessions()); });
        return count.get_future().get();
    }
    ServedSimulator(const ServedSimulator&) = delete;
    ServedSimulator& operator=(const ServedSimulator&) = delete;

    support::SimBench bench;
    asio::io_context io;
    sim::HartIpServer server;
    std::thread serving;
};

TEST(HartIpClient, ExchangesFramesOverTcpAndUdpAndClosesItsSession) {
    ServedSimulator served;
    devicelink::SimulatorTransport inProcess(served.bench.device, "sim");
    const auto expected = reply(inProcess.exchange(poll(), 1000ms)).data;
    for (const auto protocol : {devicelink::HartIpClient::Protocol::tcp, devicelink::HartIpClient::Protocol::udp}) {
        {
            devicelink::HartIpClient client("127.0.0.1", served.server.port(), protocol, 1000ms, "device");
            // The session opens in the constructor, before any exchange.
            EXPECT_EQ(served.sessions(), 1U);
            // The same reply as in-process; a silent address, then the next request is still answered.
            EXPECT_EQ(reply(client.exchange(poll(), 1000ms)).data, expected);
            EXPECT_FALSE(client.exchange(poll(9), 200ms).has_value());
            EXPECT_EQ(reply(client.exchange(poll(), 1000ms)).data, expected);
        }
        // Destroying the client closes its session on the server.
        EXPECT_EQ(served.sessions(), 0U);
    }
}

// A late reply to a try that timed out must not be taken for the next request's answer.
TEST(HartIpClient, MatchesRepliesBySequenceNumber) {
    sim::Options options;
    options.faults.delayedAnswers = 1;
    options.faults.delay = 300ms;
    ServedSimulator served(options);
    devicelink::HartIpClient client("127.0.0.1", served.server.port(), devicelink::HartIpClient::Protocol::tcp, 1000ms,
                                    "device");
    hart::Frame tag = poll();
    tag.command = 13;
    EXPECT_FALSE(client.exchange(tag, 100ms).has_value());
    EXPECT_EQ(reply(client.exchange(poll(), 1000ms)).command, 0);
}

TEST(HartIpClient, NamesTheDeviceWhenItCannotConnect) {
    asio::io_context io;
    // A port that was free a moment ago: nothing listens there.
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    const auto port = probe.local_endpoint().port();
    probe.close();
    try {
        devicelink::HartIpClient client("127.0.0.1", port, devicelink::HartIpClient::Protocol::tcp, 500ms,
                                        "hart-ip://127.0.0.1");
        ADD_FAILURE() << "connected to a closed port";
    } catch (const devicelink::LinkError& error) {
        EXPECT_STREQ(error.what(), "cannot connect to hart-ip://127.0.0.1: connection refused");
    }
}

// The server grants 300 ms of inactivity; the client stays idle for three times that and keeps its session.
TEST(HartIpClient, KeepsAnIdleSessionOpen) {
    sim::ServiceLimits limits;
    limits.shortestInactivity = 100ms;
    limits.longestInactivity = 300ms;
    ServedSimulator served({}, limits);
    for (const auto protocol : {devicelink::HartIpClient::Protocol::tcp, devicelink::HartIpClient::Protocol::udp}) {
        devicelink::HartIpClient client("127.0.0.1", served.server.port(), protocol, 1000ms, "device");
        // Looked at on the server's own thread, every 100 ms, while the client does nothing.
        std::promise<std::size_t> fewest;
        asio::steady_timer watch(served.io);
        std::size_t looks = 0;
        std::size_t seen = std::numeric_limits<std::size_t>::max();
        // look re-arms the timer from inside its own handler until the ninth look, then resolves
        // the promise. The locals it captures outlive it because the test waits on that promise.
        std::function<void()> look = [&] {
            watch.expires_after(100ms);
            watch.async_wait([&](const asio::error_code&) {
                seen = std::min(seen, served.server.sessions());
                if (++looks < 9) {
                    look();
                } else {
                    fewest.set_value(seen);
                }
            });
        };
        asio::post(served.io, look);
        EXPECT_EQ(fewest.get_future().get(), 1U);
        EXPECT_EQ(reply(client.exchange(poll(), 1000ms)).command, 0);
    }
}

// A server that grants an inactivity time of 0 ms; it counts the keep-alives until the session closes.
TEST(HartIpClient, KeepsAliveNoMoreOftenThanEvery100Ms) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    std::promise<int> counted;
    std::thread server([&] {
        auto socket = acceptor.accept();
        int keepAlives = 0;
        for (;;) {
            hart::Bytes bytes(hart::ip::headerSize);
            asio::error_code error;
            asio::read(socket, asio::buffer(bytes), error);
            if (error) {
                break;
            }
            // Bytes 6 and 7 hold the big-endian message length, header included; e.g. 0x00 0x0D
            // gives 13. std::max keeps the buffer at least a header long if that field says less.
            bytes.resize(std::max(hart::ip::headerSize, static_cast<std::size_t>(bytes[6] << 8 | bytes[7])));
            asio::read(socket, asio::buffer(bytes.data() + hart::ip::headerSize, bytes.size() - hart::ip::headerSize),
                       error);
            if (error) {
                break;
            }
            const auto message = hart::ip::parseMessage(bytes).message;
            hart::Bytes body;
            if (message.is(hart::ip::MessageType::request, hart::ip::MessageId::sessionInitiate)) {
                // The session-initiate answer is the one that grants the 0 ms inactivity time the
                // test is about.
                body = hart::ip::encodeSessionInitiate({true, 0});
            }
            keepAlives += message.is(hart::ip::MessageType::request, hart::ip::MessageId::keepAlive) ? 1 : 0;
            asio::write(
                socket,
                asio::buffer(hart::ip::encodeMessage(hart::ip::makeResponse(message, hart::ip::Status::success, body))),
                error);
            // The loop, and so the count, ends when the client closes its session as it is
            // destroyed.
            if (message.is(hart::ip::MessageType::request, hart::ip::MessageId::sessionClose)) {
                break;
            }
        }
        counted.set_value(keepAlives);
    });
    {
        const devicelink::HartIpClient client("127.0.0.1", acceptor.local_endpoint().port(),
                                              devicelink::HartIpClient::Protocol::tcp, 1000ms, "device");
        std::this_thread::sleep_for(500ms);
    }
    server.join();
    const auto keepAlives = counted.get_future().get();
    EXPECT_GE(keepAlives, 2);
    EXPECT_LE(keepAlives, 6) << "in 500 ms";
}

// A HART-IP server on a port that stays the same across restarts.
struct RestartableServer {
    // The first server binds a free port, and every later server reuses that same number, so the
    // client can find it again.
    RestartableServer() {
        servers.push_back(std::make_unique<sim::HartIpServer>(io, bench.device, sim::ListenAddress{"127.0.0.1", 0},
                                                              sim::ServiceLimits{}, sim::steadyClock()));
        port = servers.back()->port();
        serving = std::thread([this] { io.run(); });
    }
    ~RestartableServer() {
        // Not waited for: with every server stopped the thread has already run out of work.
        asio::post(io, [this] { servers.back()->stop(); });
        serving.join();
    }
    RestartableServer(const RestartableServer&) = delete;
    RestartableServer& operator=(const RestartableServer&) = delete;

    // Blocks until work has run on the io thread. Capturing by reference is valid because the
    // caller waits.
    void onServerThread(const std::function<void()>& work) {
        std::promise<void> done;
        asio::post(io, [&] {
            work();
            done.set_value();
        });
        done.get_future().get();
    }
    // Every session and connection ends; a stopped server stays until the end, for its handlers.
    void restart(bool listenAgain) {
        // The new server binds the same port right after the old one stops. Stopped servers stay
        // in `servers`, so any handler still pending for them finds its object.
        onServerThread([&] {
            servers.back()->stop();
            if (listenAgain) {
                servers.push_back(std::make_unique<sim::HartIpServer>(
                    io, bench.device, sim::ListenAddress{"127.0.0.1", port}, sim::ServiceLimits{}, sim::steadyClock()));
            }
        });
    }
    // Reads only the newest server, so sessions of stopped servers are not counted.
    std::size_t sessions() {
        std::size_t count = 0;
        onServerThread([&] { count = servers.back()->sessions(); });
        return count;
    }

    support::SimBench bench;
    asio::io_context io;
    std::vector<std::unique_ptr<sim::HartIpServer>> servers;
    std::uint16_t port = 0;
    std::thread serving;
};

TEST(HartIpClient, OpensTheSessionAgainWhenTheServerEndedIt) {
    for (const auto protocol : {devicelink::HartIpClient::Protocol::tcp, devicelink::HartIpClient::Protocol::udp}) {
        RestartableServer served;
        devicelink::HartIpClient client("127.0.0.1", served.port, protocol, 1000ms, "device");
        EXPECT_EQ(reply(client.exchange(poll(), 1000ms)).command, 0);
        // The restart drops the client's session without the client being told.
        served.restart(true);
        EXPECT_EQ(served.sessions(), 0U);
        // The request is answered in a new session.
        EXPECT_EQ(reply(client.exchange(poll(), 1000ms)).command, 0);
        EXPECT_EQ(served.sessions(), 1U);
    }
}

// With no listener after the restart, the error gives both causes: the closed connection, then the
// refused reconnect.
TEST(HartIpClient, SaysWhyWhenTheSessionCannotBeOpenedAgain) {
    RestartableServer served;
    const auto name = "hart-ip://127.0.0.1:" + std::to_string(served.port);
    devicelink::HartIpClient client("127.0.0.1", served.port, devicelink::HartIpClient::Protocol::tcp, 1000ms, name);
    served.restart(false);
    try {
        client.exchange(poll(), 1000ms);
        ADD_FAILURE() << "an exchange with no server";
    } catch (const devicelink::LinkError& error) {
        EXPECT_EQ(std::string(error.what()),
                  name + ": the server closed the connection; cannot connect to " + name + ": connection refused");
    }
}

// A UDP server that drops the first datagram it gets and answers the rest through the simulator's service.
TEST(HartIpClient, SendsALostDatagramAgain) {
    support::SimBench bench;
    sim::HartIpService service(bench.device, {}, sim::steadyClock());
    asio::io_context io;
    asio::ip::udp::socket server(io, {asio::ip::make_address("127.0.0.1"), 0});
    std::thread serving([&] {
        std::array<std::uint8_t, 1024> buffer{};
        asio::ip::udp::endpoint from;
        // This first datagram is received and dropped unanswered; the client must send it again
        // after its 200 ms try runs out.
        server.receive_from(asio::buffer(buffer), from);
        // The thread ends after answering exactly three more datagrams. The join below returns
        // only once the client has sent that many.
        for (int answered = 0; answered < 3; ++answered) {
            const auto count = server.receive_from(asio::buffer(buffer), from);
            // Each message the service produces goes back to the datagram's sender.
            for (const auto& message : service.receiveDatagram("udp", hart::ByteView(buffer.data(), count)).messages) {
                server.send_to(asio::buffer(message.bytes), from);
            }
        }
    });
    {
        devicelink::HartIpClient client("127.0.0.1", server.local_endpoint().port(),
                                        devicelink::HartIpClient::Protocol::udp, 200ms, "device");
        EXPECT_EQ(reply(client.exchange(poll(), 1000ms)).command, 0);
    }
    serving.join();
    // The service holds no session once the client is gone, so the client closed it.
    EXPECT_EQ(service.sessions(), 0U);
}

}  // namespace
