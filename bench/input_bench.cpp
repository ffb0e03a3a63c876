// Reading a user's values: time must grow in proportion to the number of
// keys (a values file or script with 200,000 keys took minutes when each key
// was looked up in the keys before it) and to the number of entries of an
// array of objects (a script of 200,000 dialog answers took 13 s when the
// parser looked through an array for a dropped entry after each object).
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

// A JSON array of `count` copies of `entry`, as a script's answers or an unknown member of a dataset.
std::string arrayOf(const std::string& entry, std::int64_t count) {
    std::string text = "[";
    for (std::int64_t i = 0; i < count; ++i) {
        text += (i ? "," : "") + entry;
    }
    return text + "]";
}

void readObjectArray(benchmark::State& state) {
    const auto text = R"({"format": 1, "values": {}, "extra": )" + arrayOf("{}", state.range(0)) + "}";
    for (auto _ : state) {
        benchmark::DoNotOptimize(refhost::parseJsonText(text, "dataset.json"));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(readObjectArray)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

void readScriptAnswers(benchmark::State& state) {
    const auto text = R"({"dialog": )" + arrayOf(R"({"op": "Acknowledge"})", state.range(0)) + "}";
    for (auto _ : state) {
        benchmark::DoNotOptimize(refhost::Script::parse(refhost::parseJsonText(text, "script.json")));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(readScriptAnswers)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

}  // namespace
