// `ddhost fleet scan` and `ddhost fleet run --once` end to end, against
// simulated gateways on loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "support/ddhost.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"
#include "support/served_loop.hpp"

namespace {

using json = nlohmann::json;

// Splits the captured output on newlines and parses each line as its own JSON value, so the
// `--json` output of these commands must be one object per line; any line that is not JSON,
// including an empty one, makes `json::parse` throw and fails the test, while empty output gives
// an empty vector.
std::vector<json> jsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

// The fixture serves one simulated loop on loopback and writes a fleet file with two gateways:
// "north", which points at that loop, and "gone", which points at port 1 on loopback where nothing
// answers, so every command sees one working gateway and one failing one.
class DdhostFleet : public testing::Test {
protected:
    DdhostFleet() {
        sim::Options options;
        // The scan test expects keys 2A4D:100000 to 2A4D:100002, so the devices on the loop take
        // their ids from this base and count upwards by address.
        options.identity.deviceId = 0x100000;
        // The tests expect three devices from this loop, at addresses 0, 1 and 2.
        loop.emplace(host.component, options, 3);
        // "north" polls addresses 0 to 4, and only the first three answer; the 200 ms timeout and
        // single retry keep the unanswered polls short. "gone" polls only address 0.
        fleetFile = files.write(
            "plant.json",
            json{{"format", 1},
                 {"gateways",
                  {{{"name", "north"},
                    {"device", loop->url()},
                    {"addresses", {"0-4"}},
                    {"timeout_ms", 200},
                    {"retries", 1}},
                   {{"name", "gone"}, {"device", "hart-ip://127.0.0.1:1"}, {"addresses", {0}}, {"timeout_ms", 200}}}}}
                .dump());
    }

    // `host` is declared before `loop`, so it is built first and destroyed last, and
    // `host.component` stays valid for as long as the served loop uses it. `loop` is optional so
    // that it can be built in the constructor body, after `options` is filled in.
    support::LoadedDevice host;
    std::optional<support::ServedLoop> loop;
    support::ScratchDirectory files;
    std::string fleetFile;
};

// One failed gateway makes the whole scan exit with status 1, yet the devices behind "north" are
// still listed on standard output and the failure is reported on standard error.
TEST_F(DdhostFleet, ScanListsEveryDeviceAndSaysWhichGatewayFailed) {
    const auto scanned = support::runDdhost({"fleet", "scan", fleetFile});
    EXPECT_EQ(scanned.status, 1) << scanned.err;
    EXPECT_NE(scanned.err.find("ddhost: gateway gone: "), std::string::npos) << scanned.err;
    EXPECT_NE(scanned.out.find("north address 1: tag \"PH-002\", "), std::string::npos) << scanned.out;
    // The key is the manufacturer and the device id in hex, joined by a colon; address 1 gives id
    // 100001 and tag PH-002.
    EXPECT_NE(scanned.out.find(", key 2A4D:100001\n"), std::string::npos) << scanned.out;

    const auto listed = support::runDdhost({"fleet", "scan", fleetFile, "--json"});
    const auto lines = jsonLines(listed.out);
    // The failed gateway adds no JSON line, so only the three devices behind "north" are left.
    ASSERT_EQ(lines.size(), 3U) << listed.out;
    std::set<std::string> keys;
    for (const auto& line : lines) {
        EXPECT_EQ(line["gateway"], "north");
        EXPECT_EQ(line["device"], loop->url());
        EXPECT_EQ(line["matches"], true);
        // The tag follows from the address: address 0 gives "PH-001", address 2 gives "PH-003".
        EXPECT_EQ(line["tag"], "PH-00" + std::to_string(line["address"].get<int>() + 1));
        keys.insert(line["key"].get<std::string>());
    }
    // Collecting the keys in a set makes the check independent of the order of the lines, and a
    // duplicated key would leave fewer than three entries and fail the comparison.
    EXPECT_EQ(keys, (std::set<std::string>{"2A4D:100000", "2A4D:100001", "2A4D:100002"}));
}

// `run --once` makes a single polling pass, reports each step as a JSON event and records the
// uploads in the history file.
TEST_F(DdhostFleet, RunOnceUploadsReadsAndSummarises) {
    const auto history = (files / "history.db").string();
    const auto ran = support::runDdhost({"fleet", "run", fleetFile, "--once", "--json", "--history", history});
    // Unlike `scan`, the run exits with 0 even though the "gone" gateway cannot be reached.
    ASSERT_EQ(ran.status, 0) << ran.err;
    // Counts the events by name; the exact map below also rules out any event kind not listed.
    std::map<std::string, int> events;
    json summary;
    for (const auto& line : jsonLines(ran.out)) {
        ++events[line["event"].get<std::string>()];
        if (line["event"] == "summary") {
            summary = line;
        }
        // Each upload event carries the whole dataset, and the device tag inside that dataset must
        // equal the tag the event reports.
        if (line["event"] == "configurationUploaded") {
            EXPECT_EQ(line["dataset"]["format"], 1);
            EXPECT_EQ(line["dataset"]["device"]["tag"], line["tag"]);
        }
    }
    EXPECT_EQ(events, (std::map<std::string, int>{
                          {"deviceSeen", 3}, {"configurationUploaded", 3}, {"valuesRead", 3}, {"summary", 1}}));
    // Only the reachable gateway appears in the summary, named by its URL rather than by its fleet
    // name.
    ASSERT_EQ(summary["gateways"].size(), 1U);
    EXPECT_EQ(summary["gateways"][0]["gateway"], loop->url());
    EXPECT_EQ(summary["gateways"][0]["devices"].size(), 3U);
    EXPECT_FALSE(summary["gateways"][0]["devices"][0]["last_upload"].is_null());

    // The history keeps one version of each device; a second run finds the same configurations and adds none.
    const auto again = support::runDdhost({"fleet", "run", fleetFile, "--once", "--history", history});
    ASSERT_EQ(again.status, 0) << again.err;
    // The history is read back through `ddhost history --json` rather than from the database
    // directly.
    const auto listed = support::runDdhost({"history", "--history", history, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto devices = json::parse(listed.out)["devices"];
    ASSERT_EQ(devices.size(), 3U);
    for (const auto& device : devices) {
        // The same configuration was uploaded on both runs, yet each device still has one version.
        EXPECT_EQ(device["versions"], 1) << device.dump();
        EXPECT_EQ(device["gateway"], loop->url());
    }
}

// "nowhere" is not a device URL, so the file is refused before any gateway is contacted.
TEST_F(DdhostFleet, ABadFleetFileIsAUsageErrorNamingIt) {
    const auto bad = files.write("bad.json", R"({"format": 1, "gateways": [{"name": "x", "device": "nowhere"}]})");
    // Both subcommands read the fleet file the same way: they exit with 2, print a message that
    // starts with the file, the gateway name and the field, and write nothing to standard output.
    for (const auto* command : {"scan", "run"}) {
        const auto refused = support::runDdhost({"fleet", command, bad});
        EXPECT_EQ(refused.status, 2) << command;
        // Calling `rfind(..., 0)` only matches at position 0, so this checks that the message
        // begins with the prefix.
        EXPECT_EQ(refused.err.rfind("ddhost: fleet file " + bad + ": gateway \"x\": \"device\": ", 0), 0U)
            << refused.err;
        EXPECT_TRUE(refused.out.empty()) << refused.out;
    }
}

}  // namespace
