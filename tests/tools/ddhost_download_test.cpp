// `ddhost download` end to end: datasets uploaded from one simulated unit (a
// state file) written into another.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

// Two units, each a state file: the original with a configuration of its own, the target with the defaults
// and its configuration closed by the access code; and the original's configuration uploaded.
struct TwoUnits {
    explicit TwoUnits(const json& original, const json& target = {{"manu_alarm_enable_code", 0}}) {
        originalDevice = "sim:" + files.write("original.json", json{{"format", 1}, {"values", original}}.dump());
        targetDevice = "sim:" + files.write("target.json", json{{"format", 1}, {"values", target}}.dump());
        dataset = (files / "dataset.json").string();
        const auto uploaded = support::runDdhost({"upload", "--device", originalDevice, "-o", dataset});
        EXPECT_EQ(uploaded.status, 0) << uploaded.err;
    }
    [[nodiscard]] json targetState() const { return json::parse(support::readWholeFile(targetDevice.substr(4))); }
    [[nodiscard]] json targetValue(const std::string& name) const { return targetState()["values"][name]; }

    support::ScratchDirectory files;
    std::string originalDevice;
    std::string targetDevice;
    std::string dataset;
};

TEST(DdhostDownload, WritesTheDatasetAndReportsAsJson) {
    TwoUnits units(json{{"tag", "TANK-7"}, {"manu_connect_type", 0}, {"meas_damping_value", 3.5}});
    const auto downloaded = support::runDdhost({"download", units.dataset, "--device", units.targetDevice, "--json"});
    ASSERT_EQ(downloaded.status, 0) << downloaded.err;
    const auto report = nlohmann::ordered_json::parse(downloaded.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "device", "written", "skipped", "refused", "mismatched",
                                              "transactions"}));
    EXPECT_EQ(report["format"], 1);
    EXPECT_EQ(report["refused"], nlohmann::ordered_json::object());
    EXPECT_EQ(report["mismatched"], nlohmann::ordered_json::object());
    EXPECT_EQ(report["skipped"]["device_id"], "read-only");
    EXPECT_GT(report["transactions"].get<int>(), 10);
    EXPECT_LE(report["transactions"].get<std::size_t>(), report["written"].size());
    for (const auto* name : {"tag", "manu_connect_type", "meas_damping_value"}) {
        EXPECT_NE(std::find(report["written"].begin(), report["written"].end(), name), report["written"].end()) << name;
    }
    EXPECT_EQ(units.targetValue("tag"), "TANK-7");
    EXPECT_EQ(units.targetValue("manu_connect_type"), 0);
    EXPECT_EQ(units.targetValue("meas_damping_value"), 3.5);
    EXPECT_EQ(units.targetValue("manu_alarm_enable_code"), 0) << "the access code is as it was";

    // The same unit again: nothing to say about another device id, and a report for people.
    const auto again = support::runDdhost({"download", units.dataset, "--device", units.targetDevice});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.rfind("written: ", 0), 0U) << again.out;
    EXPECT_NE(again.out.find("\nskipped device_id: read-only\n"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("note: "), std::string::npos) << again.out;
}

TEST(DdhostDownload, SaysSoWhenTheDatasetComesFromAnotherUnit) {
    TwoUnits units(json{{"tag", "TANK-7"}});
    auto dataset = json::parse(support::readWholeFile(units.dataset));
    dataset["device"]["device_id"] = 0x0B0001;
    const auto other = units.files.write("other.json", dataset.dump());
    const auto downloaded = support::runDdhost({"download", other, "--device", units.targetDevice});
    ASSERT_EQ(downloaded.status, 0) << downloaded.err;
    EXPECT_EQ(downloaded.out.rfind("note: the dataset comes from device id 0x0B0001, this is device id 0x0A13EC: "
                                   "writing it into another unit of the same type\n",
                                   0),
              0U)
        << downloaded.out;
}

// Changing the operating mode asks first; off a terminal only --yes answers, and without it nothing is written.
TEST(DdhostDownload, AModeChangeNeedsYesOffATerminal) {
    TwoUnits units(json{{"manu_mode", 1}, {"tag", "REDOX"}});
    const auto refused = support::runDdhost({"download", units.dataset, "--device", units.targetDevice});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("standard input is not a terminal: run it with --yes to accept"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("ddhost: the download stopped: __RIR__pre_download did not finish"), std::string::npos)
        << refused.err;
    EXPECT_EQ(units.targetValue("manu_mode"), 0);
    EXPECT_EQ(units.targetValue("tag"), "PH-SIM");
    EXPECT_EQ(units.targetValue("manu_alarm_enable_code"), 0);
}

TEST(DdhostDownload, ALockedUnitIsNotWritten) {
    TwoUnits units(json{{"tag", "TANK-7"}}, json{{"manu_alarm_enable_code", 4711}});
    const auto refused = support::runDdhost({"download", units.dataset, "--device", units.targetDevice, "--json"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("ddhost: the download stopped: Download aborted, device is hardware locked.\n"),
              std::string::npos)
        << refused.err;
    const auto report = json::parse(refused.out);
    EXPECT_EQ(report["written"], json::array());
    EXPECT_EQ(report["transactions"], 0);
    EXPECT_NE(units.targetValue("tag"), "TANK-7");
}

// What is wrong with the file is said before the device is opened, and the device is not touched.
TEST(DdhostDownload, RefusesADatasetItCannotWriteWhole) {
    TwoUnits units(json::object());
    const auto original = json::parse(support::readWholeFile(units.dataset));
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string message;
    };
    const std::vector<Case> cases{
        {"format", [](json& d) { d["format"] = 2; }, "dataset format 2 is not one this host reads (format 1)"},
        {"device type", [](json& d) { d["device"]["device_type"] = 0x11; }, "device type 0x11, not of the device"},
        {"unknown variable", [](json& d) { d["values"]["no_such_thing"] = 1; }, "no_such_thing"},
        {"wrong kind", [](json& d) { d["values"]["manu_connect_type"] = "many"; }, "manu_connect_type"},
        {"no such entry", [](json& d) { d["values"]["manu_connect_type"] = 9; },
         "value of manu_connect_type must be one of 0 (Symmetrical), 1 (Unsymmetrical), not 9"},
        // Texts the wire code cannot carry: the unlock code is not written either.
        {"tilde", [](json& d) { d["values"]["tag"] = "TANK~7"; },
         "value of tag cannot be sent: character '~' cannot be carried in PACKED_ASCII"},
        {"NUL", [](json& d) { d["values"]["message"] = std::string("A\0B", 3); },
         "value of message cannot be sent: character byte 0x00 cannot be carried in PACKED_ASCII"},
        {"ESC", [](json& d) { d["values"]["descriptor"] = "\x1B[2J"; },
         "value of descriptor cannot be sent: character byte 0x1B cannot be carried in PACKED_ASCII"},
    };
    const auto before = support::readWholeFile(units.targetDevice.substr(4));
    for (const auto& c : cases) {
        auto changed = original;
        c.change(changed);
        const auto file = units.files.write("changed.json", changed.dump());
        const auto refused = support::runDdhost({"download", file, "--device", units.targetDevice, "--yes"});
        EXPECT_EQ(refused.status, 2) << c.name << ": " << refused.err;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << c.name << ": " << refused.err;
        EXPECT_EQ(refused.out, "") << c.name;
        EXPECT_EQ(support::readWholeFile(units.targetDevice.substr(4)), before) << c.name;
    }
}

}  // namespace
