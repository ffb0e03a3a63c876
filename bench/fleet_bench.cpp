// A fleet on loopback: several simulated gateways, each with up to 64
// transmitters behind it, polled by one Poller.
//
// scanAndBackUp: one round of a new fleet, every device found (command 0 at
// each address, its tag) and its configuration uploaded; `devices_per_s`.
// statusPolls: rounds of status polls over the same fleet once it is known;
// `polls_per_s` is what one Poller sustains. Arguments: gateways, devices behind each.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "fleet/poller.hpp"
#include "support/device.hpp"
#include "support/served_loop.hpp"

namespace {

using std::chrono::milliseconds;

// Counts uploads and readings and nothing else, so that the sink costs nothing beside the polling.
struct Counter final : fleet::FleetEvents {
    long uploads = 0;
    long polls = 0;
    void deviceSeen(const fleet::DeviceSeen&, fleet::Time) override {}
    void deviceSilent(const fleet::DeviceKey&, fleet::Time) override {}
    void configurationUploaded(const fleet::DeviceKey&, const std::string&, const std::string&, fleet::Time) override {
        ++uploads;
    }
    void alarmRaised(const fleet::DeviceKey&, const fleet::Alarm&, fleet::Time) override {}
    void alarmCleared(const fleet::DeviceKey&, const fleet::Alarm&, fleet::Time) override {}
    void valuesRead(const fleet::DeviceKey&, const std::vector<fleet::Reading>&, fleet::Time) override { ++polls; }
};

struct Fleet {
    Fleet(int gateways, int devices) {
        constexpr std::uint32_t idsApart = 0x1000;
        for (int index = 0; index < gateways; ++index) {
            sim::Options options;
            options.frozen = true;
            options.identity.deviceId = 0x100000 + static_cast<std::uint32_t>(index) * idsApart;
            loops.push_back(std::make_unique<support::ServedLoop>(host.component, options, devices));
            fleet::Gateway gateway;
            gateway.name = "gateway" + std::to_string(index);
            gateway.link.device = loops.back()->url();
            gateway.link.deviceGiven = true;
            for (int address = 0; address < devices; ++address) {
                gateway.addresses.push_back(static_cast<std::uint8_t>(address));
            }
            plan.gateways.push_back(gateway);
        }
        plan.poll.status = std::chrono::seconds(1);
        plan.poll.configuration = std::chrono::hours(24);
    }
    refhost::Clock clock() {
        return {[this] { return milliseconds(now.load()); },
                [this](milliseconds duration) { now += duration.count(); }};
    }

    support::LoadedDevice host;
    std::vector<std::unique_ptr<support::ServedLoop>> loops;
    fleet::FleetPlan plan;
    std::atomic<long long> now{0};
};

void scanAndBackUp(benchmark::State& state) {
    Fleet fleet(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto devices = state.range(0) * state.range(1);
    for (auto _ : state) {
        Counter counter;
        fleet::Poller poller(fleet.host.component, fleet.plan, fleet.clock(), {&counter});
        poller.poll();
        if (counter.uploads != devices) {
            state.SkipWithError("not every device was uploaded");
            return;
        }
    }
    state.counters["devices_per_s"] =
        benchmark::Counter(static_cast<double>(devices), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(scanAndBackUp)->Args({4, 16})->Args({16, 63})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void statusPolls(benchmark::State& state) {
    Fleet fleet(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Counter counter;
    fleet::Poller poller(fleet.host.component, fleet.plan, fleet.clock(), {&counter});
    poller.poll();
    const auto before = counter.polls;
    for (auto _ : state) {
        fleet.now += fleet.plan.poll.status.count();
        poller.poll();
    }
    state.counters["polls_per_s"] =
        benchmark::Counter(static_cast<double>(counter.polls - before), benchmark::Counter::kIsRate);
}
BENCHMARK(statusPolls)->Args({4, 16})->Args({16, 63})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
