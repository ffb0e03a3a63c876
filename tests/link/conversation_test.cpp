// One scripted conversation with the simulated transmitter through every
// transport: in-process, HART-IP over TCP and UDP, secured HART-IP (TLS and DTLS with a
// pre-shared key) and a HART modem line on a pseudo-terminal. Whatever carries the frames, the host ends up with the
// same values; faults within the retry budget change nothing, beyond it each transport fails with the same kind of
// message.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "device/device_session.hpp"
#include "link/hart_ip_client.hpp"
#include "link/serial_transport.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/pty_device.hpp"
#include "sim/sim_bench.hpp"
#include "sim/simulator_transport.hpp"

namespace {

using namespace std::chrono_literals;

enum class Carrier { inProcess, tcp, udp, secured, securedUdp, serial };

std::string nameOf(Carrier carrier) {
    switch (carrier) {
        case Carrier::inProcess:
            return "in-process";
        case Carrier::tcp:
            return "HART-IP over TCP";
        case Carrier::udp:
            return "HART-IP over UDP";
        case Carrier::secured:
            return "secured HART-IP over TCP";
        case Carrier::securedUdp:
            return "secured HART-IP over UDP";
        case Carrier::serial:
            break;
    }
    return "serial line";
}

// A simulated transmitter and the transport that reaches it.
struct ReachedDevice {
    // The bench member is built from `options` before the switch runs, so every transport is made
    // around an existing device. The network cases listen on loopback port 0, so the system picks
    // a free port, which is read back through port(). `io` then runs on its own thread while the
    // test thread drives a blocking transport. The in-process case starts no thread.
    ReachedDevice(Carrier carrier, sim::Options options) : bench(std::move(options)) {
        switch (carrier) {
            case Carrier::inProcess:
                transport = std::make_unique<devicelink::SimulatorTransport>(bench.device, "sim");
                return;
            case Carrier::tcp:
            case Carrier::udp: {
                server.emplace(io, bench.device, sim::ListenAddress{"127.0.0.1", 0}, sim::ServiceLimits{},
                               sim::steadyClock());
                serving = std::thread([this] { io.run(); });
                const auto protocol = carrier == Carrier::tcp ? devicelink::HartIpClient::Protocol::tcp
                                                              : devicelink::HartIpClient::Protocol::udp;
                transport = std::make_unique<devicelink::HartIpClient>("127.0.0.1", server->port(), protocol, 1000ms,
                                                                       "hart-ip");
                return;
            }
            case Carrier::secured:
            case Carrier::securedUdp: {
                sim::SecurityPolicy security;
                security.keyed = true;
                server.emplace(io, bench.device, sim::ListenAddress{"127.0.0.1", 0}, sim::ServiceLimits{},
                               sim::steadyClock(), sim::HartIpServer::Notice{}, security, &key);
                serving = std::thread([this] { io.run(); });
                const auto protocol = carrier == Carrier::secured ? devicelink::HartIpClient::Protocol::tcp
                                                                  : devicelink::HartIpClient::Protocol::udp;
                transport = std::make_unique<devicelink::HartIpClient>("127.0.0.1", server->port(), protocol, 1000ms,
                                                                       "hart-ips", key);
                return;
            }
            case Carrier::serial:
                pty.emplace(io, bench.device, false, sim::steadyClock());
                serving = std::thread([this] { io.run(); });
                transport = std::make_unique<devicelink::SerialTransport>(pty->path(), "serial");
                return;
        }
    }
    // The transport is released first, so the client side closes before the serving end stops.
    // stop() is posted onto `io` so that it runs on the serving thread, the only thread that
    // touches `server` and `pty`. Once they stop, io.run() can return and the join completes. The
    // in-process case has no thread, so nothing is joined.
    ~ReachedDevice() {
        transport.reset();
        asio::post(io, [this] {
            if (server) {
                server->stop();
            }
            if (pty) {
                pty->stop();
            }
        });
        if (serving.joinable()) {
            serving.join();
        }
    }
    ReachedDevice(const ReachedDevice&) = delete;
    ReachedDevice& operator=(const ReachedDevice&) = delete;

    support::SimBench bench;
    devicelink::PresharedKey key{"HART-IPClient", std::vector<std::uint8_t>(32, 0x5A)};
    asio::io_context io;
    std::optional<sim::HartIpServer> server;
    std::optional<sim::PtyDevice> pty;
    std::thread serving;
    std::unique_ptr<devicelink::Transport> transport;
};

// Each try waits 250 ms for an answer. `tries` bounds the attempts, and a busy answer is retried
// with no pause. The delayed-answer faults below are sized against this 250 ms timeout.
refhost::RetryPolicy policy(int tries) {
    refhost::RetryPolicy chosen;
    chosen.timeout = 250ms;
    chosen.tries = tries;
    chosen.busyWait = 0ms;
    return chosen;
}

// Identify, read the measurement and the tag, write a new tag with command 18,
// read it back and read one of the device's own parameters; every value the
// host then holds, as text.
std::map<std::string, std::string> converse(devicelink::Transport& transport, int tries) {
    support::LoadedDevice host;
    refhost::DeviceSession device(host.session, transport, 0, policy(tries));
    // Each exchange uses the first transaction number the codec lists for that command.
    const auto first = [&](int command) { return device.codec().transactionNumbers(command).front(); };
    device.connect();
    device.exchange(3, first(3));
    device.exchange(13, first(13));
    host.session.setValue("tag", refhost::Variant("BENCH-7"));
    EXPECT_EQ(device.exchange(18, first(18)).responseCode, 0);
    // The host's tag is overwritten before the read with command 13. "BENCH-7" can then only come
    // back from the device, which proves command 18 wrote it there.
    host.session.setValue("tag", refhost::Variant("?"));
    device.exchange(13, first(13));
    EXPECT_EQ(host.session.variable("tag").value, refhost::Variant("BENCH-7"));
    device.exchange(144, first(144));
    std::map<std::string, std::string> values;
    // Only items with a variable view are collected, keyed by name and rendered as text. Runs over
    // different transports are then compared by plain string equality.
    for (const auto& item : host.session.model.items().inOrder()) {
        if (item->VariableView()) {
            const auto name = item->ItemRef()->Name();
            values[name] = refhost::valueText(host.session.variable(name).value);
        }
    }
    return values;
}

// Every device in these tests is built frozen. The reference run and each later run are compared
// value for value.
sim::Options frozen(sim::Faults faults = {}) {
    sim::Options options;
    options.frozen = true;
    options.faults = faults;
    return options;
}

constexpr Carrier carriers[] = {Carrier::inProcess, Carrier::tcp,        Carrier::udp,
                                Carrier::secured,   Carrier::securedUdp, Carrier::serial};

// The reference comes from one try in-process with no faults. Its scope closes before the loop, so
// its device and transport are gone first. The loop then makes twelve runs: six carriers, each
// clean and faulty. With seed 7, the faults follow the same pattern on each run.
TEST(Conversation, GivesTheSameValuesOverEveryTransportWithFaultsOrWithout) {
    std::map<std::string, std::string> expected;
    {
        ReachedDevice reference(Carrier::inProcess, frozen());
        expected = converse(*reference.transport, 1);
    }
    // Before anything is compared, this checks that the reference itself wrote the tag. valueText
    // renders a string value with its quotes.
    ASSERT_EQ(expected.at("tag"), "\"BENCH-7\"");
    sim::Faults faults;
    faults.seed = 7;
    faults.lostReplies = 0.15;
    faults.corruptedChecksums = 0.15;
    faults.busyAnswers = 0.15;
    faults.delayedAnswers = 0.15;
    faults.delay = 30ms;  // late, but within the timeout
    for (const auto carrier : carriers) {
        for (const bool faulty : {false, true}) {
            ReachedDevice reached(carrier, frozen(faulty ? faults : sim::Faults{}));
            const auto values = converse(*reached.transport, 8);
            for (const auto& [name, value] : expected) {
                EXPECT_EQ(values.at(name), value) << name << " " << nameOf(carrier) << (faulty ? " with faults" : "");
            }
            // The device's own tag is checked as well as the host's copy.
            EXPECT_EQ(refhost::valueText(reached.bench.device.value("tag")), "\"BENCH-7\"");
        }
    }
}

// Each case makes every reply fail with probability 1. In the late case, 600 ms exceeds the 250 ms
// timeout, so it reads as no answer at all. With two tries, the first exchange, command 0 to
// address 0, is the one that gives up.
TEST(Conversation, FailsWithTheReasonBeyondTheRetryBudget) {
    struct Case {
        const char* what;
        sim::Faults faults;
        std::string message;  // after the reason, before the transport's name
    };
    const std::vector<Case> cases{
        {"lost", {.lostReplies = 1}, "no answer from "},
        {"corrupted", {.corruptedChecksums = 1}, "an unreadable reply (checksum 0x"},
        {"late", {.delayedAnswers = 1, .delay = 600ms}, "no answer from "},
    };
    for (const auto carrier : carriers) {
        for (const auto& c : cases) {
            ReachedDevice reached(carrier, frozen(c.faults));
            const auto device = reached.transport->name() + " address 0 to command 0 (transaction 0) after 2 tries";
            try {
                converse(*reached.transport, 2);
                ADD_FAILURE() << c.what << " " << nameOf(carrier) << ": the conversation went through";
            } catch (const refhost::DeviceError& error) {
                const std::string message = error.what();
                // An rfind at position 0 that returns 0 means the message starts with the expected
                // reason.
                EXPECT_EQ(message.rfind(c.message, 0), 0U) << c.what << " " << nameOf(carrier) << ": " << message;
                EXPECT_NE(message.find(device), std::string::npos) << message;
            }
        }
    }
}

}  // namespace
