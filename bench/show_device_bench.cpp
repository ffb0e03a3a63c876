// `ddhost show tag --device URL` as a user waits for it, the program started
// afresh each time, against a frozen simulated transmitter: on a
// pseudo-terminal paced like a 1200 bit/s modem line, and over HART-IP on
// loopback. `read tag` beside it is what the least a device command takes.
// The counter `exchanges` is the requests the trace shows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frozen_transmitter.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/pty_device.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): posix_spawn passes it on

namespace {

// ddhost with the arguments; the requests its --trace shows, or -1 when it failed.
long runTraced(std::vector<std::string> arguments) {
    const auto traceFile = std::filesystem::temp_directory_path() / ("show_device_bench." + std::to_string(getpid()));
    arguments.insert(arguments.begin(), DD_HOST_PATH);
    arguments.emplace_back("--trace");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, traceFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, DD_HOST_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    std::ifstream trace(traceFile);
    long requests = 0;
    for (std::string line; std::getline(trace, line);) {
        requests += line.find(" ms  -> ") != std::string::npos ? 1 : 0;
    }
    std::filesystem::remove(traceFile);
    return requests;
}

void runCommand(benchmark::State& state, const std::vector<std::string>& arguments) {
    long exchanges = 0;
    for (auto _ : state) {
        exchanges = runTraced(arguments);
        if (exchanges < 0) {
            state.SkipWithError("ddhost failed");
            return;
        }
    }
    state.counters["exchanges"] = static_cast<double>(exchanges);
}

// The command's words, then the URL of the device it talks to.
void overLineTimedPty(benchmark::State& state, const std::vector<std::string>& command) {
    bench::FrozenTransmitter bench;
    asio::io_context io;
    sim::PtyDevice line(io, bench.device, true, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    auto arguments = command;
    arguments.insert(arguments.end(), {"--device", "serial:" + line.path()});
    runCommand(state, arguments);
    asio::post(io, [&] { line.stop(); });
    serving.join();
}

void overHartIp(benchmark::State& state, const std::vector<std::string>& command) {
    bench::FrozenTransmitter bench;
    asio::io_context io;
    sim::HartIpServer server(io, bench.device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    auto arguments = command;
    arguments.insert(arguments.end(), {"--device", "hart-ip://127.0.0.1:" + std::to_string(server.port())});
    runCommand(state, arguments);
    asio::post(io, [&] { server.stop(); });
    serving.join();
}

void showTagLineTimedPty(benchmark::State& state) { overLineTimedPty(state, {"show", "tag"}); }
void readTagLineTimedPty(benchmark::State& state) { overLineTimedPty(state, {"read", "tag"}); }
void showTagHartIp(benchmark::State& state) { overHartIp(state, {"show", "tag"}); }
void readTagHartIp(benchmark::State& state) { overHartIp(state, {"read", "tag"}); }

BENCHMARK(showTagLineTimedPty)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(readTagLineTimedPty)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(showTagHartIp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readTagHartIp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
