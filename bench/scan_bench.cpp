// A scan of polling addresses 0 to 15 with one device present, at the wait
// the link's timing gives (connect/scan_timing.hpp): over a pseudo-terminal
// paced like a 1200 bit/s modem line, and over HART-IP on loopback. The
// counter `tries` and `timeout_ms` show the policy the scan used; the time is
// what a user waits for `ddhost scan`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "connect/scan_timing.hpp"
#include "device/scan.hpp"
#include "frozen_transmitter.hpp"
#include "link/hart_ip_client.hpp"
#include "link/serial_transport.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/pty_device.hpp"

namespace {

using namespace std::chrono_literals;
using Kind = devicelink::DeviceUrl::Kind;

using Bench = bench::FrozenTransmitter;

void scanSixteen(benchmark::State& state, Bench& bench, devicelink::Transport& transport,
                 const refhost::RetryPolicy& policy) {
    for (auto _ : state) {
        const auto found = refhost::scanAddresses(bench.host, transport, 16, policy);
        if (found.size() != 1) {
            state.SkipWithError("the one device was not found");
            return;
        }
    }
    state.counters["tries"] = policy.tries;
    state.counters["timeout_ms"] = static_cast<double>(policy.timeout.count());
}

void scanLineTimedPty(benchmark::State& state) {
    Bench bench;
    asio::io_context io;
    sim::PtyDevice line(io, bench.device, true, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    {
        devicelink::SerialTransport transport(line.path(), "serial:" + line.path());
        scanSixteen(state, bench, transport, refhost::scanPolicy(Kind::serial, 0ms));
    }
    asio::post(io, [&] { line.stop(); });
    serving.join();
}
BENCHMARK(scanLineTimedPty)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void scanHartIp(benchmark::State& state) {
    Bench bench;
    asio::io_context io;
    sim::HartIpServer server(io, bench.device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    {
        const auto opening = std::chrono::steady_clock::now();
        devicelink::HartIpClient client("127.0.0.1", server.port(), devicelink::HartIpClient::Protocol::tcp, 1000ms,
                                        "hart-ip");
        const auto opened =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opening);
        scanSixteen(state, bench, client, refhost::scanPolicy(Kind::hartIpTcp, opened));
    }
    asio::post(io, [&] { server.stop(); });
    serving.join();
}
BENCHMARK(scanHartIp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
