// What security costs a HART-IP client on loopback: the time to open and
// close a session (connect, initiate, for a secured one the TLS handshake
// with the pre-shared key, then session close) and the time of one command 0 exchange inside it, plain
// (v1) against secured (v2), over TCP.
#include <benchmark/benchmark.h>

#include <thread>

#include "link/hart_ip_client.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/secure_context.hpp"

namespace {

using namespace std::chrono_literals;

// The simulated transmitter behind a server, secured or not, on its own thread.
struct Served {
    explicit Served(bool secured) : device(component, frozen()) {
        sim::SecurityPolicy security;
        security.keyed = secured;
        security.allowV1 = !secured;
        server.emplace(io, device, sim::ListenAddress{"127.0.0.1", 0}, sim::ServiceLimits{}, sim::steadyClock(),
                       sim::HartIpServer::Notice{}, security, secured ? &tls : nullptr);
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
    std::unique_ptr<devicelink::HartIpClient> client(bool secured) {
        return std::make_unique<devicelink::HartIpClient>("127.0.0.1", server->port(),
                                                          devicelink::HartIpClient::Protocol::tcp, 2000ms, "bench",
                                                          secured ? std::optional(key) : std::nullopt);
    }

    refhost::Component component{DD_COMPONENT_PATH};
    sim::Transmitter device;
    devicelink::PresharedKey key{"HART-IPClient", std::vector<std::uint8_t>(32, 0x5A)};
    asio::ssl::context tls = sim::secureServerContext(key);
    asio::io_context io;
    std::optional<sim::HartIpServer> server;
    std::thread serving;
};

void openSession(benchmark::State& state) {
    const bool secured = state.range(0) != 0;
    Served served(secured);
    for (auto _ : state) {
        benchmark::DoNotOptimize(served.client(secured));
    }
    state.SetLabel(secured ? "v2, TLS with PSK" : "v1, plain");
}
BENCHMARK(openSession)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void exchangeCommandZero(benchmark::State& state) {
    const bool secured = state.range(0) != 0;
    Served served(secured);
    const auto client = served.client(secured);
    hart::Frame poll;
    poll.address = hart::Address::shortForm(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(client->exchange(poll, 2000ms));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(secured ? "v2, TLS with PSK" : "v1, plain");
}
BENCHMARK(exchangeCommandZero)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
