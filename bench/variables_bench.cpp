// Describing variables on the reference host: the first and the last
// registered variable (dispatch must not cost more for a later name), and
// every variable once.
#include <benchmark/benchmark.h>

#include <string>

#include "refhost/component.hpp"
#include "refhost/session.hpp"

namespace {

// Member order matters: component is declared first, so it is built before session takes it, and
// the constructor body registers and describes every item before any benchmark reads the session.
struct LoadedDevice {
    LoadedDevice() {
        session.registerAll();
        session.describeRegisteredItems();
    }
    refhost::Component component{DD_COMPONENT_PATH};
    refhost::Session session{component};
};

LoadedDevice& device() {
    // Built on the first call and shared by all five benchmarks; each calls device() before its
    // timing loop, so loading is never timed.
    static LoadedDevice loaded;
    return loaded;
}

const std::string firstVariable = "manu_mode_cached";
const std::string lastVariable = "__RIR__InterfaceVersion";

void describeOne(benchmark::State& state, const std::string& name) {
    auto& d = device();
    auto& dm = d.session.dataModel();
    for (auto _ : state) {
        // A fresh variable object each pass, so its creation is timed along with ComputeVarAttrs;
        // validityOne makes one outside the loop instead.
        auto obj = d.session.model.Objects().newVariable();
        benchmark::DoNotOptimize(dm.ComputeVarAttrs(d.session.kernel, d.session.model, name, obj));
    }
}

// Both variables have validity rule none, so this is the dispatch alone.
void validityOne(benchmark::State& state, const std::string& name) {
    auto& d = device();
    auto& dm = d.session.dataModel();
    auto obj = d.session.model.Objects().newVariable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dm.ComputeVarValidity(d.session.kernel, d.session.model, name, obj));
    }
}

void BM_ComputeVarAttrs_First(benchmark::State& state) { describeOne(state, firstVariable); }
void BM_ComputeVarAttrs_Last(benchmark::State& state) { describeOne(state, lastVariable); }
void BM_ComputeVarValidity_First(benchmark::State& state) { validityOne(state, firstVariable); }
void BM_ComputeVarValidity_Last(benchmark::State& state) { validityOne(state, lastVariable); }

void BM_DescribeAllVariables(benchmark::State& state) {
    auto& d = device();
    auto& dm = d.session.dataModel();
    for (auto _ : state) {
        // One iteration walks every registered item in order and describes only those of variable
        // kind, so its time is the cost of the whole set, not of one variable.
        for (const auto& item : d.session.model.items().inOrder()) {
            if (item->ItemRef()->Kind() == host::kindVariable) {
                auto obj = d.session.model.Objects().newVariable();
                benchmark::DoNotOptimize(
                    dm.ComputeVarAttrs(d.session.kernel, d.session.model, item->ItemRef()->Name(), obj));
            }
        }
    }
}

BENCHMARK(BM_ComputeVarAttrs_First);
BENCHMARK(BM_ComputeVarAttrs_Last);
BENCHMARK(BM_ComputeVarValidity_First);
BENCHMARK(BM_ComputeVarValidity_Last);
BENCHMARK(BM_DescribeAllVariables);

}  // namespace
