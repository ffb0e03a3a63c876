// What security costs a HART-IP client on loopback: the time to open and
// close a session (connect, initiate, for a secured one the TLS or DTLS
// handshake with the pre-shared key, then session close) and the time of one
// command 0 exchange inside it, plain (v1) against secured (v2), over TCP and
// over UDP.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "link/hart_ip_client.hpp"
#include "sim/hart_ip_server.hpp"

namespace {

using namespace std::chrono_literals;

// The simulated transmitter behind a server, secured or not, on its own thread.
struct Served {
    explicit Served(bool secured) : device(component, frozen()) {
        sim::SecurityPolicy security;
        security.keyed = secured;
        security.allowV1 = !secured;
        server.emplace(io, device, sim::ListenAddress{"127.0.0.1", 0}, sim::ServiceLimits{}, sim::steadyClock(),
                       sim::HartIpServer::Notice{}, security, secured ? &key : nullptr);
        serving = std::thread([this] { io.run(); });
    }
    ~Served() {
        asio::post(io, [this] { server->stop(); });
        serving.join();
    }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;

    static sim::Options frozen() {
        sim::Options options;
        options.frozen = true;
        return options;
    }
    std::unique_ptr<devicelink::HartIpClient> client(bool secured, devicelink::HartIpClient::Protocol protocol) {
        return std::make_unique<devicelink::HartIpClient>("127.0.0.1", server->port(), protocol, 2000ms, "bench",
                                                          secured ? std::optional(key) : std::nullopt);
    }

    refhost::Component component{DD_COMPONENT_PATH};
    sim::Transmitter device;
    devicelink::PresharedKey key{"HART-IPClient", std::vector<std::uint8_t>(32, 0x5A)};
    asio::io_context io;
    std::optional<sim::HartIpServer> server;
    std::thread serving;
};

// Arguments: secured (0 or 1), then UDP (0 or 1).
devicelink::HartIpClient::Protocol protocolOf(const benchmark::State& state) {
    return state.range(1) != 0 ? devicelink::HartIpClient::Protocol::udp : devicelink::HartIpClient::Protocol::tcp;
}

std::string labelOf(const benchmark::State& state) {
    const bool udp = state.range(1) != 0;
    if (state.range(0) == 0) {
        return udp ? "v1 over UDP, plain" : "v1 over TCP, plain";
    }
    return udp ? "v2 over UDP, DTLS with PSK" : "v2 over TCP, TLS with PSK";
}

void openSession(benchmark::State& state) {
    const bool secured = state.range(0) != 0;
    Served served(secured);
    for (auto _ : state) {
        benchmark::DoNotOptimize(served.client(secured, protocolOf(state)));
    }
    state.SetLabel(labelOf(state));
}
BENCHMARK(openSession)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void exchangeCommandZero(benchmark::State& state) {
    const bool secured = state.range(0) != 0;
    Served served(secured);
    const auto client = served.client(secured, protocolOf(state));
    hart::Frame poll;
    poll.address = hart::Address::shortForm(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(client->exchange(poll, 2000ms));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(labelOf(state));
}
BENCHMARK(exchangeCommandZero)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
