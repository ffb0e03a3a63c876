// Requests per second through the simulated transmitter in the same process:
// a read of the dynamic variables and a write through command 145.
#include <benchmark/benchmark.h>

#include "refhost/codec.hpp"
#include "refhost/component.hpp"
#include "sim/transmitter.hpp"

namespace {

struct Device {
    Device() : host(component), transmitter(component, frozen()) {
        host.registerAll();
        host.describeRegisteredItems();
    }
    static sim::Options frozen() {
        sim::Options options;
        options.frozen = true;
        return options;
    }
    hart::Bytes request(int command, int transaction) {
        const refhost::CommandCodec codec(host);
        return hart::encodeFrame(codec.requestFrame(codec.transaction(command, transaction), transmitter.address()));
    }

    refhost::Component component{DD_COMPONENT_PATH};
    refhost::Session host;
    sim::Transmitter transmitter;
};

void answerRead(benchmark::State& state) {
    Device device;
    const auto request = device.request(3, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(device.transmitter.answer(request, hart::Medium::ip));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(answerRead);

void answerWrite(benchmark::State& state) {
    Device device;
    device.host.setValue("unit_none", std::int32_t{251});
    device.host.setValue("manu_damping_measure_value", std::int32_t{7});
    const auto request = device.request(145, 262);
    for (auto _ : state) {
        benchmark::DoNotOptimize(device.transmitter.answer(request, hart::Medium::ip));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(answerWrite);

}  // namespace
