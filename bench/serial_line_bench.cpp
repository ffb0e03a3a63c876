// The simulated transmitter's serial line under a flood of preambles or
// garbage, in reads of a pseudo-terminal's size: time must grow in proportion
// to the bytes (7.8 MB of preambles cost 44 s when every read parsed the whole
// flood again).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "refhost/component.hpp"
#include "sim/serial_line.hpp"
#include "sim/transmitter.hpp"

namespace {

void floodOfBytes(benchmark::State& state, hart::Bytes unit) {
    const refhost::Component component{DD_COMPONENT_PATH};
    sim::Options options;
    options.frozen = true;
    sim::Transmitter transmitter(component, options);
    hart::Bytes flood;
    while (flood.size() < static_cast<std::size_t>(state.range(0))) {
        flood.insert(flood.end(), unit.begin(), unit.end());
    }
    constexpr std::size_t readSize = 4096;
    for (auto _ : state) {
        sim::SerialLine line(transmitter, std::chrono::milliseconds(50));
        for (std::size_t at = 0; at < flood.size(); at += readSize) {
            benchmark::DoNotOptimize(
                line.receive(hart::ByteView(flood).subspan(at, std::min(readSize, flood.size() - at)), {}));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(floodOfBytes, preambles, hart::Bytes{0xFF})
    ->RangeMultiplier(4)
    ->Range(1 << 16, 1 << 24)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(floodOfBytes, preambles_then_no_delimiter, hart::Bytes{0xFF, 0xFF, 0xFF, 0x33})
    ->RangeMultiplier(4)
    ->Range(1 << 16, 1 << 24)
    ->Complexity(benchmark::oN);

}  // namespace
