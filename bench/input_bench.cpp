// Reading a user's values: time must grow in proportion to the number of
// keys (a values file or script with 200,000 keys took minutes when each key
// was looked up in the keys before it).
#include <benchmark/benchmark.h>

#include <string>

#include "refhost/json_file.hpp"
#include "refhost/script.hpp"

namespace {

std::string valuesObject(std::int64_t keys) {
    std::string text = "{";
    for (std::int64_t i = 0; i < keys; ++i) {
        text += (i ? ",\"v" : "\"v") + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

void readValuesText(benchmark::State& state) {
    const auto text = valuesObject(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(refhost::parseJsonText(text, "values.json"));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(readValuesText)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oNLogN);

void readScriptValues(benchmark::State& state) {
    const auto script = refhost::parseJsonText("{\"values\":" + valuesObject(state.range(0)) + "}", "script.json");
    for (auto _ : state) {
        benchmark::DoNotOptimize(refhost::Script::parse(script));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(readScriptValues)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oNLogN);

}  // namespace
