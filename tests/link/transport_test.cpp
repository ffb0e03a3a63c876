#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "link/device_url.hpp"
#include "link/hart_ip_client.hpp"
#include "link/simulator_transport.hpp"
#include "refhost/bad_input.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/sim_bench.hpp"
#include "support/scratch.hpp"

namespace {

using namespace std::chrono_literals;
using devicelink::DeviceUrl;

TEST(DeviceUrl, NamesEachKindOfDevice) {
    struct Case {
        std::string text;
        DeviceUrl::Kind kind;
        std::string stateFile;
        std::string host;
        std::uint16_t port;
    };
    const std::vector<Case> cases{
        {"sim", DeviceUrl::Kind::simulator, "", "", 0},
        {"sim:state.json", DeviceUrl::Kind::simulator, "state.json", "", 0},
        {"hart-ip://127.0.0.1", DeviceUrl::Kind::hartIpTcp, "", "127.0.0.1", 5094},
        {"hart-ip://bench.local:20004", DeviceUrl::Kind::hartIpTcp, "", "bench.local", 20004},
        {"hart-ip+udp://10.0.0.7:1", DeviceUrl::Kind::hartIpUdp, "", "10.0.0.7", 1},
    };
    for (const auto& c : cases) {
        const auto url = devicelink::parseDeviceUrl(c.text);
        EXPECT_EQ(url.kind, c.kind) << c.text;
        EXPECT_EQ(url.stateFile, c.stateFile) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.text, c.text);
    }
}

TEST(DeviceUrl, RefusesWhatNamesNoDevice) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "device \"\": not a device; use sim, sim:FILE, hart-ip://HOST[:PORT] or hart-ip+udp://HOST[:PORT]"},
        {"simulator", "device simulator: not a device"},
        {"sim:", "device sim:: no state file after \"sim:\""},
        {"hart-ip://", "device hart-ip://: no host name before the port"},
        {"hart-ip://:5094", "no host name before the port"},
        {"hart-ip://host:", "device hart-ip://host:: the port must be a number from 1 to 65535"},
        {"hart-ip://host:0", "the port must be a number from 1 to 65535"},
        {"hart-ip://host:65536", "the port must be a number from 1 to 65535"},
        {"hart-ip+udp://host:50x", "the port must be a number from 1 to 65535"},
        {"hart-ip://host:5094/x", "nothing may follow HOST[:PORT]"},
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

hart::Frame reply(const std::optional<hart::Bytes>& bytes) {
    EXPECT_TRUE(bytes.has_value());
    return bytes ? hart::decodeFrame(*bytes, hart::Medium::ip) : hart::Frame{};
}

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
    explicit ServedSimulator(sim::Options options = {})
        : bench(std::move(options)), server(io, bench.device, {"127.0.0.1", 0}, {}, sim::steadyClock()) {
        serving = std::thread([this] { io.run(); });
    }
    ~ServedSimulator() {
        asio::post(io, [this] { server.stop(); });
        serving.join();
    }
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
            EXPECT_EQ(served.sessions(), 1U);
            // The same reply as in-process; a silent address, then the next request is still answered.
            EXPECT_EQ(reply(client.exchange(poll(), 1000ms)).data, expected);
            EXPECT_FALSE(client.exchange(poll(9), 200ms).has_value());
            EXPECT_EQ(reply(client.exchange(poll(), 1000ms)).data, expected);
        }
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
        EXPECT_EQ(std::string(error.what()).rfind("hart-ip://127.0.0.1: ", 0), 0U) << error.what();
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
        server.receive_from(asio::buffer(buffer), from);
        for (int answered = 0; answered < 3; ++answered) {
            const auto count = server.receive_from(asio::buffer(buffer), from);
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
    EXPECT_EQ(service.sessions(), 0U);
}

}  // namespace
