// Transactions per second of the host's device session reading command 3
// (the dynamic variables and the loop current): against the simulated
// transmitter in the same process, and through a HART-IP session over TCP on
// loopback. The counter `wire_ms` is the same exchange's time on a 1200 bit/s
// line (request and reply characters with their preambles, 11 bits each), so
// the host's share shows next to it.
#include <benchmark/benchmark.h>

#include <thread>

#include "device/device_session.hpp"
#include "frozen_transmitter.hpp"
#include "link/hart_ip_client.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/simulator_transport.hpp"

namespace {

using namespace std::chrono_literals;

constexpr double characterMs = 11.0 / 1200.0 * 1000.0;

using Bench = bench::FrozenTransmitter;

void exchangeReads(benchmark::State& state, devicelink::Transport& transport, Bench& bench) {
    refhost::DeviceSession session(bench.host, transport, 0);
    session.connect();
    const auto& read = session.codec().transaction(3, session.codec().transactionNumbers(3).front());
    // Both directions: preambles, delimiter, long address, command, byte count, the fields and a checksum.
    constexpr std::size_t longFrameOverhead = 1 + 5 + 1 + 1 + 1;
    const auto characters =
        2 * (bench.device.responsePreambles() + longFrameOverhead) + read.request.size + read.reply.size;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.exchange(read.command, read.number));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["wire_ms"] = static_cast<double>(characters) * characterMs;
}

void readInProcess(benchmark::State& state) {
    Bench bench;
    devicelink::SimulatorTransport transport(bench.device, "sim");
    exchangeReads(state, transport, bench);
}
BENCHMARK(readInProcess);

void readOverHartIp(benchmark::State& state) {
    Bench bench;
    asio::io_context io;
    sim::HartIpServer server(io, bench.device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    {
        devicelink::HartIpClient client("127.0.0.1", server.port(), devicelink::HartIpClient::Protocol::tcp, 1000ms,
                                        "hart-ip");
        exchangeReads(state, client, bench);
    }
    asio::post(io, [&] { server.stop(); });
    serving.join();
}
BENCHMARK(readOverHartIp)->UseRealTime();

}  // namespace
