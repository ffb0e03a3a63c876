// The browser face's push path: status messages per second that reach one
// and ten pages over their WebSockets, and the server thread's CPU time per
// page and message. The device refreshes as fast as the simulator answers.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "refhost/component.hpp"
#include "support/web_client.hpp"
#include "web/web_server.hpp"

namespace {

// CPU time a thread has used so far.
std::chrono::nanoseconds threadCpuTime(std::thread& thread) {
    clockid_t clock{};
    pthread_getcpuclockid(thread.native_handle(), &clock);
    timespec spent{};
    clock_gettime(clock, &spent);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

void BM_StatusPushedToPages(benchmark::State& state) {
    const refhost::Component component(DD_COMPONENT_PATH);
    web::DeviceOptions device;
    device.interval = std::chrono::milliseconds(0);
    web::WebServer server(component, {"127.0.0.1", 0, ""}, device);
    std::thread serving([&server] { server.run(false); });
    const auto origin = "http://127.0.0.1:" + std::to_string(server.port());
    std::vector<std::unique_ptr<support::LiveSocket>> pages;
    for (int page = 0; page < state.range(0); ++page) {
        pages.push_back(std::make_unique<support::LiveSocket>(server.port(), support::Headers{{"Origin", origin}}));
    }
    const auto cpuBefore = threadCpuTime(serving);
    for (auto _ : state) {
        for (auto& page : pages) {
            benchmark::DoNotOptimize(page->nextMessage());
        }
    }
    const auto cpu = std::chrono::duration<double>(threadCpuTime(serving) - cpuBefore).count();
    const auto messages = static_cast<double>(state.iterations()) * static_cast<double>(pages.size());
    state.counters["messages_per_page"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["server_cpu_us_per_message"] = cpu * 1e6 / messages;
    server.stop();
    serving.join();
}
BENCHMARK(BM_StatusPushedToPages)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
