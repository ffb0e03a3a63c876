// ddhost's device link end to end: a serial line, --trace, a foreign device
// and the messages of a link that cannot be opened.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "sim/hart_ip_server.hpp"
#include "sim/pty_device.hpp"
#include "support/ddhost.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"
#include "support/trace.hpp"

namespace {

using json = nlohmann::json;

// A simulated transmitter served over HART-IP and on a pseudo-terminal, on a thread of its own.
struct ServedDevice {
    // Members are built in declaration order: the description, the transmitter that uses it, the
    // io_context, and then the HART-IP server and the pseudo-terminal, both served by that
    // io_context. The server binds port 0, so the system picks a free one. The thread starts last,
    // once everything it serves exists.
    explicit ServedDevice(sim::Options options = {})
        : device(host.component, std::move(options)),
          server(io, device, {"127.0.0.1", 0}, {}, sim::steadyClock()),
          pty(io, device, false, sim::steadyClock()) {
        serving = std::thread([this] { io.run(); });
    }
    // The stop calls are posted to the io thread so that the server and the terminal are stopped
    // on the thread that runs them. Once both stop, `io.run()` runs out of work and returns;
    // without them `join` would never return.
    ~ServedDevice() {
        asio::post(io, [this] {
            server.stop();
            pty.stop();
        });
        serving.join();
    }
    // It cannot be copied, because the serving thread holds `this`.
    ServedDevice(const ServedDevice&) = delete;
    ServedDevice& operator=(const ServedDevice&) = delete;

    // Reads the port that was actually bound, not the 0 that was asked for.
    [[nodiscard]] std::string hartIp() const { return "hart-ip://127.0.0.1:" + std::to_string(server.port()); }
    [[nodiscard]] std::string serial() const { return "serial:" + pty.path(); }

    support::LoadedDevice host;
    sim::Transmitter device;
    asio::io_context io;
    sim::HartIpServer server;
    sim::PtyDevice pty;
    std::thread serving;
};

TEST(DdhostLink, ReadsOverASerialLineAsOverHartIp) {
    sim::Options options;
    options.frozen = true;
    options.identity.tag = "LINE-3";
    ServedDevice served(options);
    const auto overIp =
        support::runDdhost({"read", "tag", "meas_upper_range_value", "--json", "--device", served.hartIp()});
    ASSERT_EQ(overIp.status, 0) << overIp.err;
    const auto overSerial =
        support::runDdhost({"read", "tag", "meas_upper_range_value", "--json", "--device", served.serial()});
    ASSERT_EQ(overSerial.status, 0) << overSerial.err;
    const auto document = json::parse(overSerial.out);
    EXPECT_EQ(document["device"], served.serial());
    EXPECT_EQ(document["values"]["tag"], "LINE-3");
    // Reading over the serial line must give the same values as reading over HART-IP, while the
    // JSON names the link that was used.
    EXPECT_EQ(document["values"], json::parse(overIp.out)["values"]);
}

TEST(DdhostLink, TracesEveryFrameBothWaysOnStandardError) {
    // `sim` is the built-in simulator. The trace goes to standard error, so standard output holds
    // only the value.
    const auto traced = support::runDdhost({"read", "tag", "--device", "sim", "--trace"});
    ASSERT_EQ(traced.status, 0) << traced.err;
    EXPECT_EQ(traced.out, "Tag (tag): \"PH-SIM\"\n");
    // Command 0, what the validity check of tag reads, then command 13: each request followed by its reply.
    const auto timed = support::traceOf(traced.err);
    const auto& trace = timed.frames;
    // Each line begins with the milliseconds since the first.
    ASSERT_FALSE(timed.milliseconds.empty()) << traced.err;
    EXPECT_EQ(timed.milliseconds.front(), 0);
    EXPECT_TRUE(std::is_sorted(timed.milliseconds.begin(), timed.milliseconds.end())) << traced.err;
    ASSERT_GE(trace.size(), 4U) << traced.err;
    // An even number of frames means that every request has its reply.
    ASSERT_EQ(trace.size() % 2, 0U) << traced.err;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        // Even positions hold requests ("-> ") and odd positions hold replies ("<- ").
        EXPECT_EQ(trace[i].rfind(i % 2 == 0 ? "-> " : "<- ", 0), 0U) << trace[i];
    }
    EXPECT_EQ(trace[0], "-> poll 0 P cmd 0 bc 0");
    EXPECT_EQ(trace[1].rfind("<- poll 0 P cmd 0 bc ", 0), 0U) << trace[1];
    EXPECT_NE(trace[1].find(" rc 0 ds 0x"), std::string::npos) << trace[1];
    // The device id is printed in decimal in the decoded reply.
    EXPECT_NE(trace[1].find("device_id=" + std::to_string(0x0A13EC)), std::string::npos) << trace[1];
    // The next-to-last frame is the last request, command 13, and the final frame is its reply,
    // which carries the tag.
    const auto& request = trace[trace.size() - 2];
    EXPECT_NE(request.find(" P cmd 13 bc 0"), std::string::npos) << request;
    EXPECT_NE(trace.back().find("tag=\"PH-SIM\""), std::string::npos) << trace.back();
    // Without `--trace`, a successful read writes nothing to standard error.
    const auto untraced = support::runDdhost({"read", "tag", "--device", "sim"});
    EXPECT_EQ(untraced.err, "");
}

// Every command that talks to a device traces its frames when asked, each
// beginning with the identity request.
TEST(DdhostLink, EveryCommandThatTalksToADeviceTraces) {
    const support::ScratchDirectory files;
    const std::vector<std::vector<std::string>> commands{
        {"upload", "-o", (files / "dataset.json").string()},
        {"run", "__RIR__ResetCCFMethod", "--device", "sim"},
        {"monitor", "--count", "1"},
        {"write", "tag=TRACED"},
        {"show", "tag", "--device", "sim"},
    };
    // Each iteration works on a copy of the arguments, so adding `--trace` does not change
    // `commands`.
    for (auto arguments : commands) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        arguments.emplace_back("--trace");
        const auto traced = support::runDdhost(arguments);
        ASSERT_EQ(traced.status, 0) << traced.err;
        const auto trace = support::traceOf(traced.err).frames;
        // The identity request is searched for rather than expected first, and the iterator is
        // checked before `request[1]` is read, so a trace that ends with this request fails
        // cleanly instead of reading past the end.
        const auto request = std::find(trace.begin(), trace.end(), "-> poll 0 P cmd 0 bc 0");
        ASSERT_NE(request, trace.end()) << traced.err;
        ASSERT_NE(request + 1, trace.end()) << traced.err;
        EXPECT_EQ(request[1].rfind("<- poll 0 P cmd 0 bc ", 0), 0U) << request[1];
    }
}

// The access code travels in commands 144 and 145: its bytes and value never show.
TEST(DdhostLink, TracesNoAccessCode) {
    const auto traced = support::runDdhost({"read", "manu_alarm_enable_code", "--device", "sim", "--trace"});
    ASSERT_EQ(traced.status, 0) << traced.err;
    const auto trace = support::traceOf(traced.err).frames;
    // Exactly two exchanges take place: the identity command, then command 144 with its reply.
    ASSERT_EQ(trace.size(), 4U) << traced.err;
    EXPECT_NE(trace[2].find(" cmd 144 "), std::string::npos) << trace[2];
    // The decoded value is shown as asterisks, and the raw bytes of the reply are masked as well.
    EXPECT_NE(trace[3].find("manu_alarm_enable_code=****"), std::string::npos) << trace[3];
    EXPECT_NE(trace[3].find(" **"), std::string::npos) << trace[3];
    // The unlock code the simulator starts with (37), as the value and as a byte.
    EXPECT_EQ(trace[3].find("37"), std::string::npos) << trace[3];
    EXPECT_EQ(trace[3].find(" 25"), std::string::npos) << trace[3];
}

TEST(DdhostLink, AForeignDeviceIsFoundAndReadButGetsNothingDeviceSpecific) {
    sim::Options options;
    options.identity.manufacturerId = 0x11;
    options.identity.deviceType = 0x22;
    options.identity.tag = "ALIEN";
    ServedDevice served(options);

    // A short timeout and a single retry keep the scan of unanswered addresses brief.
    const auto found =
        support::runDdhost({"scan", "--device", served.hartIp(), "--json", "--timeout", "200", "--retries", "1"});
    ASSERT_EQ(found.status, 0) << found.err;
    const auto devices = json::parse(found.out)["devices"];
    ASSERT_EQ(devices.size(), 1U) << found.out;
    EXPECT_EQ(devices[0]["manufacturer_id"], 0x11);
    EXPECT_EQ(devices[0]["device_type"], 0x22);
    // `matches` is false because the manufacturer and device type differ from those of the loaded
    // description.
    EXPECT_EQ(devices[0]["matches"], false);
    // info says who answers and that the description is not for it, then who the description is for.
    const auto info = support::runDdhost({"info", "--device", served.hartIp()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  tag: \"ALIEN\"\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("  manufacturer 0x11, device type 0x22, device id 0x0A13EC\n"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("  another device: this description is not for it"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nDevice:        Dururodi M PH"), std::string::npos) << info.out;
    const auto listed = support::runDdhost({"scan", "--device", served.serial(), "--timeout", "200", "--retries", "1"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("tag \"ALIEN\", manufacturer 0x11, device type 0x22, "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(", another device\n"), std::string::npos) << listed.out;

    // Universal variables such as the tag are still read from a foreign device.
    const auto universal = support::runDdhost({"read", "tag", "descriptor", "--device", served.hartIp()});
    ASSERT_EQ(universal.status, 0) << universal.err;
    EXPECT_EQ(universal.out.rfind("Tag (tag): \"ALIEN\"\n", 0), 0U) << universal.out;

    // A device-specific variable is refused with status 1 and nothing on standard output; the
    // error names the device, says that it is not the described one, and says that command 144 was
    // not sent.
    const auto specific = support::runDdhost({"read", "manu_mode", "--device", served.hartIp()});
    EXPECT_EQ(specific.status, 1);
    EXPECT_EQ(specific.out, "");
    EXPECT_NE(specific.err.find(served.hartIp() + " address 0 is manufacturer 0x11, device type 0x22, device id "),
              std::string::npos)
        << specific.err;
    EXPECT_NE(specific.err.find("not the device this description is for (manufacturer 0x"), std::string::npos)
        << specific.err;
    EXPECT_NE(specific.err.find("command 144 is not sent to it"), std::string::npos) << specific.err;
}

// `ddhost serve` as a foreign device, found by `ddhost scan` over HART-IP.
TEST(DdhostLink, ServesAForeignDeviceWhenAsked) {
    // Starts `ddhost serve` as a child process and waits for its first line, which gives the
    // address it listens on.
    const auto served =
        support::startDdhostServe({"--listen", "127.0.0.1:0", "--manufacturer-id", "0x11", "--device-type", "34"});
    ASSERT_GT(served.pid, 0);
    const pid_t server = served.pid;
    const auto& line = served.firstLine;
    // The port is the text between the last ':' and the next space; for example,
    // "...127.0.0.1:40123 ..." gives "40123". If no space follows, `find` returns npos and
    // `substr` takes the rest of the line.
    const auto start = line.rfind(':') + 1;
    const auto port = line.substr(start, line.find(' ', start) - start);
    const auto found = support::runDdhost(
        {"scan", "--device", "hart-ip://127.0.0.1:" + port, "--json", "--timeout", "200", "--retries", "1"});
    // The server is stopped and reaped before any ASSERT, so a failing check cannot leave the
    // child process running.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    ASSERT_EQ(found.status, 0) << line << "\n" << found.err;
    const auto devices = json::parse(found.out)["devices"];
    ASSERT_EQ(devices.size(), 1U) << found.out;
    EXPECT_EQ(devices[0]["manufacturer_id"], 0x11);
    // The device type was given in decimal (34) and the manufacturer in hex (0x11), so the option
    // accepts both.
    EXPECT_EQ(devices[0]["device_type"], 34);
    EXPECT_EQ(devices[0]["matches"], false);

    // 256 does not fit in a byte, so the option is refused as a usage error.
    const auto outOfRange = support::runDdhost({"serve", "--manufacturer-id", "256"});
    EXPECT_EQ(outOfRange.status, 2);
    EXPECT_NE(outOfRange.err.find("--manufacturer-id"), std::string::npos) << outOfRange.err;
}

TEST(DdhostLink, InfoAsksTheDeviceWhoItIs) {
    const auto info = support::runDdhost({"info", "--device", "sim"});
    ASSERT_EQ(info.status, 0) << info.err;
    // `info` with a device first reports who answers at address 0 and whether the description is
    // for it, then describes the device.
    EXPECT_EQ(info.out.rfind("At sim address 0:\n"
                             "  manufacturer 0x2A, device type 0x4D, device id 0x0A13EC\n"
                             "  revisions: universal 5, transmitter 2, software 2, hardware 1\n"
                             "  tag: \"PH-SIM\"\n"
                             "  the device this description is for\n\n"
                             "Device:        Dururodi M PH",
                             0),
              0U)
        << info.out;
    // Without `--device`, `info` contacts no device at all.
    EXPECT_EQ(support::runDdhost({"info"}).out.find("At "), std::string::npos) << "no device unless asked for";
}

// Without --device a command talks to the built-in simulated transmitter: its first line on standard error says
// so, and its JSON names the device, so that nobody takes a success for one on a real device.
TEST(DdhostLink, SaysWhenTheDeviceIsTheBuiltInSimulator) {
    const support::ScratchDirectory files;
    const std::string notice = "ddhost: the built-in simulated transmitter; --device names a real one\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        bool json;
    };
    const std::vector<Case> cases{
        {{"write", "tag=OOPS"}, "", false},
        {{"write", "tag=OOPS", "--json"}, "", true},
        {{"read", "tag", "--json"}, "", true},
        {{"scan", "--json"}, "", true},
        {{"upload", "-o", (files / "dataset.json").string(), "--json"}, "", true},
        {{"download", (files / "dataset.json").string(), "--yes", "--json"}, "", true},
        {{"run", "__RIR__ResetCCFMethod", "--json"}, "", true},
        {{"run", "meth_access_device"}, "q\n", false},
        {{"monitor", "--count", "1"}, "", false},
        {{"menu"}, "q\n", false},
    };
    // Each command runs twice: once with the default device, which must print the notice first on
    // standard error, and once with `--device sim` named, which must not print it at all.
    for (const auto& [arguments, input, asJson] : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        // The input answers the interactive commands; "q" leaves the method and the menu.
        const auto byDefault = support::runDdhost(arguments, input);
        ASSERT_EQ(byDefault.status, 0) << byDefault.err;
        EXPECT_EQ(byDefault.err.substr(0, notice.size()), notice);
        if (asJson) {
            // The JSON names "sim" even when no device was given.
            EXPECT_EQ(json::parse(byDefault.out)["device"], "sim") << byDefault.out;
        }
        auto named = arguments;
        named.insert(named.end(), {"--device", "sim"});
        const auto chosen = support::runDdhost(named, input);
        ASSERT_EQ(chosen.status, 0) << chosen.err;
        EXPECT_EQ(chosen.err.find(notice), std::string::npos) << chosen.err;
    }
    // Offline work talks to no device and says nothing about one.
    const auto offline = support::runDdhost({"show", "tag"});
    ASSERT_EQ(offline.status, 0) << offline.err;
    EXPECT_EQ(offline.err, "");
}

TEST(DdhostLink, SaysItCannotConnectAndNamesTheDevice) {
    // Binding port 0 and closing it again yields a loopback port with no listener, so the connect
    // is refused.
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    const auto url = "hart-ip://127.0.0.1:" + std::to_string(probe.local_endpoint().port());
    probe.close();
    const std::vector<std::pair<std::string, std::string>> cases{
        {url, "cannot connect to " + url + ": connection refused"},
        {"serial:/nonexistent/ttyHART", "cannot connect to serial:/nonexistent/ttyHART: no such file or directory"},
    };
    for (const auto& [device, message] : cases) {
        // Both links fail before any reply, and the read exits with 1 and one line naming the
        // device and the system's reason.
        const auto refused = support::runDdhost({"read", "tag", "--device", device, "--timeout", "300"});
        EXPECT_EQ(refused.status, 1) << device;
        EXPECT_EQ(refused.err, "ddhost: " + message + "\n");
    }
}

}  // namespace
