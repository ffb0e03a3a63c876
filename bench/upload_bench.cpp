// Uploads of the simulated transmitter's configuration, in process, for its
// default and for configurations whose conditions change what the
// configuration holds (measuring modes, current input, relay functions).
// Counters: `transactions` the upload used (command 0 included),
// `one_per_variable` what a host reading every configuration variable by a
// transaction of its own would use (command 0 and one read each), and
// `wire_s`, the time the upload's bytes take on a 1200 bit/s line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "config/upload.hpp"
#include "sim/simulator_transport.hpp"

namespace {

// A folder of its own for the simulator's state files, removed at the end.
class StateFolder {
public:
    StateFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ddbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for the state files");
        }
        path_ = pattern;
    }
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;
    ~StateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string write(const nlohmann::json& values) const {
        const auto file = (path_ / "state.json").string();
        std::ofstream(file) << nlohmann::json{{"format", 1}, {"values", values}}.dump();
        return file;
    }

private:
    std::filesystem::path path_;
};

void uploadConfiguration(benchmark::State& state, const nlohmann::json& configuration) {
    const refhost::Component component{DD_COMPONENT_PATH};
    const StateFolder folder;
    sim::Options options;
    options.frozen = true;
    options.stateFile = folder.write(configuration);
    sim::Transmitter device(component, options);
    devicelink::SimulatorTransport transport(device, "sim");
    refhost::UploadResult result;
    refhost::ExchangeCounts counts;
    for (auto _ : state) {
        refhost::Session session(component);
        session.registerAll();
        session.describeRegisteredItems();
        refhost::DeviceSession link(session, transport, 0);
        result = refhost::upload(component, session, link);
        counts = link.counts();
    }
    state.counters["transactions"] = static_cast<double>(counts.transactions);
    state.counters["one_per_variable"] = static_cast<double>(1 + result.values.size());
    state.counters["wire_s"] = refhost::wireSeconds(counts);
}

const nlohmann::json defaults = nlohmann::json::object();
BENCHMARK_CAPTURE(uploadConfiguration, default_pH, defaults)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(uploadConfiguration, redox_mV, nlohmann::json{{"manu_mode", 1}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(uploadConfiguration, redox_percent, nlohmann::json{{"manu_mode", 2}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(uploadConfiguration, current_input_off, nlohmann::json{{"current_input_enabled", 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(uploadConfiguration, relay_limit_temperature, nlohmann::json{{"manu_relay_function", 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(uploadConfiguration, relay_PID, nlohmann::json{{"manu_relay_function", 3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(uploadConfiguration, relay_timer, nlohmann::json{{"manu_relay_function", 4}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(uploadConfiguration, relay_cleaning,
                  nlohmann::json{{"manu_relay_select_relay", 2},
                                 {"manu_cleaning_function_enabled", 1},
                                 {"manu_relay_function", 5}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(uploadConfiguration, relay_neutralisation,
                  nlohmann::json{{"manu_s_version_enabled", 1}, {"manu_relay_function", 5}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
