// `ddhost history` end to end: a history filled through its own interface
// with two configurations uploaded from a simulated unit, then every device,
// one device's versions, the diff of two versions (as `ddhost diff` shows the
// same two datasets), a version exported and taken by `ddhost download`, the
// alarms, and what the commands refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "history/history.hpp"
#include "refhost/variable_roles.hpp"
#include "support/ddhost.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

// 2026-12-14T09:00:00Z and the minutes after it.
history::Time at(int minutes) {
    // Builds `history::Time` from a count of seconds since the clock's epoch plus the given
    // minutes, so `at(90)` lies an hour and a half after `at(0)`.
    return history::Time(std::chrono::seconds(1797238800) + std::chrono::minutes(minutes));
}

// Both keys share a manufacturer and differ only in device id; the listing prints them as
// E1B4:3A5F21 and E1B4:3A5F22.
const fleet::DeviceKey ph01{0xE1B4, 0x3A5F21};
const fleet::DeviceKey tank7{0xE1B4, 0x3A5F22};

// An alarm holds its severity, the status variable, the bit mask within it and its text; the mask
// 0x01 appears as `"mask": 1` in the JSON output.
const fleet::Alarm sensorDefective{refhost::Severity::failure, "xmtr_specific_status_0", 0x01,
                                   "Temperature sensor defective"};
const fleet::Alarm moreStatus{refhost::Severity::information, "device_status", 0x10,
                              "Field device has more status available"};

// Replaces every `from` in `text` with `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The next search starts just past the inserted text, so a `to` that contains `from` is not
    // replaced again. The diff test uses this to swap each dataset path in `ddhost diff` output
    // for "PH-01 version N".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class DdhostHistory : public testing::Test {
protected:
    // Runs `ddhost upload` to produce the datasets, then fills the history directly through its
    // own interface, with fixed times.
    DdhostHistory() {
        // Two configurations of one simulated unit, as the poller uploads them.
        before = upload("before.json", {{"tag", "PH-01"}, {"descriptor", "BASIN 2"}});
        // The later configuration changes the descriptor and also sets `manu_connect_type`, so a
        // diff of the two versions shows two variables.
        after = upload("after.json", {{"tag", "PH-01"}, {"descriptor", "BASIN 3"}, {"manu_connect_type", 0}});
        // The same configuration uploaded later, the measurement moved on.
        auto again = json::parse(support::readWholeFile(after));
        again["uploaded_at"] = "2026-12-14T10:40:00Z";
        // `value` falls back to 7.0 when the dataset has no measured value, so the field is always
        // present and moved by 0.5.
        again["values"]["manu_meas_value_main"] = again["values"].value("manu_meas_value_main", 7.0) + 0.5;
        support::LoadedDevice description;
        // The history is told which variables are dynamic through the description's session, so
        // that only changes to non-dynamic values count as a new version. The lambda holds
        // `description` by reference, and `description` is declared first, so it outlives `store`.
        history::History store(file, history::History::Access::write, [&](const std::string& variable) {
            return refhost::isDynamic(description.session, variable);
        });
        store.deviceSeen({ph01, "PH-01", "hart-ip://10.0.0.5:5094", 0, "Tellmann & Rovik", "Dururodi ZUZ2X3"}, at(0));
        store.configurationUploaded(ph01, "PH-01", support::readWholeFile(before), at(0));
        store.configurationUploaded(ph01, "PH-01", support::readWholeFile(after), at(90));
        // This upload differs from the previous one only in dynamic values, so PH-01 keeps 2
        // versions and its last change stays at `at(90)`.
        store.configurationUploaded(ph01, "PH-01", again.dump(), at(100));
        // TANK-7 is seen at address 3 and never uploaded, so it lists 0 versions and no last
        // change. It goes silent 25 minutes after it was seen.
        store.deviceSeen({tank7, "TANK-7", "hart-ip://10.0.0.6:5094", 3, "Tellmann & Rovik", "Dururodi ZUZ2X3"}, at(5));
        store.deviceSilent(tank7, at(30));
        // Both alarms are raised at the same minute and only the second is cleared, so `--open`
        // leaves just the sensor failure.
        store.alarmRaised(ph01, sensorDefective, at(10));
        store.alarmRaised(ph01, moreStatus, at(10));
        store.alarmCleared(ph01, moreStatus, at(20));
    }

    // The dataset `ddhost upload` writes of a simulated unit with these values.
    std::string upload(const std::string& name, const json& values) {
        const auto state = files.write("state-" + name, json{{"format", 1}, {"values", values}}.dump());
        const auto dataset = (files / name).string();
        const auto uploaded = support::runDdhost({"upload", "--device", "sim:" + state, "-o", dataset});
        EXPECT_EQ(uploaded.status, 0) << uploaded.err;
        return dataset;
    }

    // The arguments are taken by value, so the caller's vector is left as it is, and every call
    // targets this fixture's history file.
    support::DdhostOutcome historyCommand(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "history");
        arguments.insert(arguments.end(), {"--history", file});
        return support::runDdhost(arguments);
    }

    support::ScratchDirectory files;
    // This initialiser uses `files`, which is declared above it and so is constructed first.
    std::string file = (files / "fleet.db").string();
    std::string before;
    std::string after;
};

// The plain listing is a fixed-width table, one row per device; "Answering" shows either when the
// device was seen or since when it has been silent.
TEST_F(DdhostHistory, ListsEveryDeviceAndOneDevicesVersions) {
    const auto devices = historyCommand({});
    EXPECT_EQ(devices.status, 0) << devices.err;
    EXPECT_EQ(devices.out,
              "Tag     Device       Gateway                  Address  Versions  Last change           Open alarms  "
              "Answering\n"
              "PH-01   E1B4:3A5F21  hart-ip://10.0.0.5:5094  0        2         2026-12-14T10:30:00Z  1            "
              "seen 2026-12-14T09:00:00Z\n"
              "TANK-7  E1B4:3A5F22  hart-ip://10.0.0.6:5094  3        0         -                     0            "
              "silent since 2026-12-14T09:30:00Z\n");

    const auto asJson = historyCommand({"--json"});
    EXPECT_EQ(asJson.status, 0) << asJson.err;
    const auto document = json::parse(asJson.out);
    EXPECT_EQ(document["format"], 1);
    ASSERT_EQ(document["devices"].size(), 2U);
    EXPECT_EQ(document["devices"][0]["key"], "E1B4:3A5F21");
    EXPECT_EQ(document["devices"][0]["versions"], 2);
    // A device that still answers has null for `silent_since`, and a device that has never been
    // uploaded has null for `last_change`.
    EXPECT_EQ(document["devices"][0]["silent_since"], nullptr);
    EXPECT_EQ(document["devices"][1]["silent_since"], "2026-12-14T09:30:00Z");
    EXPECT_EQ(document["devices"][1]["last_change"], nullptr);

    // By tag in any case, or by key.
    for (const auto* device : {"ph-01", "E1B4:3A5F21"}) {
        const auto versions = historyCommand({device});
        EXPECT_EQ(versions.status, 0) << versions.err;
        EXPECT_EQ(versions.out,
                  "PH-01 (E1B4:3A5F21): 2 versions\n"
                  "  Version  Uploaded              Tag\n"
                  "  1        2026-12-14T09:00:00Z  PH-01\n"
                  "  2        2026-12-14T10:30:00Z  PH-01\n")
            << device;
    }
    // A device with no uploads is not an error: the command exits with 0 and says so.
    const auto none = historyCommand({"TANK-7"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "TANK-7 (E1B4:3A5F22): no configuration uploaded yet\n");
}

TEST_F(DdhostHistory, ADiffOfTwoVersionsIsDdhostDiffOfTheirDatasets) {
    // Each set of options runs both ways, so the diff of the stored versions must match `ddhost
    // diff` of the two dataset files, in every output format and language tried.
    for (const auto& options : {std::vector<std::string>{}, {"--lang", "de"}, {"--all"}, {"--json"}}) {
        auto arguments = std::vector<std::string>{"diff", "PH-01", "1", "2"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto fromHistory = historyCommand(arguments);
        arguments = {"diff", before, after};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto fromFiles = support::runDdhost(arguments);

        // Status 1 signals that differences were found, and both commands report it the same way.
        EXPECT_EQ(fromHistory.status, 1) << fromHistory.err;
        EXPECT_EQ(fromFiles.status, 1) << fromFiles.err;
        EXPECT_NE(fromHistory.out.find("BASIN 3"), std::string::npos) << fromHistory.out;
        // The two outputs differ only in how each side is named: file paths for `ddhost diff`,
        // "PH-01 version N" for the history.
        EXPECT_EQ(fromHistory.out,
                  replaced(replaced(fromFiles.out, before, "PH-01 version 1"), after, "PH-01 version 2"));
    }
    // Comparing a version with itself exits with 0 and starts with the "no differences" line.
    const auto same = historyCommand({"diff", "PH-01", "2", "2"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out.rfind("no differences between PH-01 version 2 (uploaded ", 0), 0U) << same.out;
}

TEST_F(DdhostHistory, AnExportedVersionIsADatasetThatDownloadTakes) {
    const auto exported = (files / "exported.json").string();
    const auto written = historyCommand({"export", "PH-01", "1", "-o", exported});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "wrote version 1 of PH-01 (E1B4:3A5F21) to " + exported + "\n");
    // The exported version is byte-for-byte the dataset file that was stored as version 1.
    EXPECT_EQ(support::readWholeFile(exported), support::readWholeFile(before));

    // Into a unit that holds the later configuration: what the download would put back.
    const auto target = files.write(
        "target.json",
        json{{"format", 1}, {"values", {{"tag", "PH-01"}, {"descriptor", "BASIN 3"}, {"manu_connect_type", 0}}}}
            .dump());
    const auto dryRun = support::runDdhost({"download", exported, "--device", "sim:" + target, "--dry-run", "--json"});
    ASSERT_EQ(dryRun.status, 0) << dryRun.err;
    const auto changed = json::parse(dryRun.out)["preview"]["changed"];
    EXPECT_EQ(changed["descriptor"]["a"], "BASIN 3");
    EXPECT_EQ(changed["descriptor"]["b"], "BASIN 2");
    // `b_text` is the enumeration text of the dataset's value for `manu_connect_type`.
    EXPECT_EQ(changed["manu_connect_type"]["b_text"], "Unsymmetrical");
}

TEST_F(DdhostHistory, ShowsAlarmsWithTheirTimesAndCategories) {
    const auto all = historyCommand({"alarms"});
    EXPECT_EQ(all.status, 0) << all.err;
    // Alarm events are listed in time order, one line per raise or clear, with the category
    // written as a word.
    EXPECT_EQ(all.out,
              "2026-12-14T09:10:00Z  PH-01 (E1B4:3A5F21)  raised   Failure      Temperature sensor defective\n"
              "2026-12-14T09:10:00Z  PH-01 (E1B4:3A5F21)  raised   Information  Field device has more status "
              "available\n"
              "2026-12-14T09:20:00Z  PH-01 (E1B4:3A5F21)  cleared  Information  Field device has more status "
              "available\n");
    // `--open` lists only the alarms raised and not cleared, each marked "open".
    const auto open = historyCommand({"alarms", "--open"});
    EXPECT_EQ(open.status, 0) << open.err;
    EXPECT_EQ(open.out, "2026-12-14T09:10:00Z  PH-01 (E1B4:3A5F21)  open  Failure  Temperature sensor defective\n");
    // TANK-7 has no alarms, which still exits with 0, with a message that names the history file.
    const auto ofTank = historyCommand({"alarms", "tank-7"});
    EXPECT_EQ(ofTank.status, 0) << ofTank.err;
    EXPECT_EQ(ofTank.out, "no alarms in the history " + file + "\n");

    const auto asJson = historyCommand({"alarms", "--open", "--json"});
    EXPECT_EQ(asJson.status, 0) << asJson.err;
    EXPECT_EQ(json::parse(asJson.out)["alarms"],
              json::parse(R"([{"time": "2026-12-14T09:10:00Z", "device": "E1B4:3A5F21", "tag": "PH-01",
                               "event": "raised", "category": "failure", "variable": "xmtr_specific_status_0",
                               "mask": 1, "text": "Temperature sensor defective"}])"));
}

TEST_F(DdhostHistory, RefusesWhatItCannotFindNamingIt) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each case must exit with 2, start its standard error with the given message and print
    // nothing on standard output.
    const std::vector<Case> cases{
        {{"PH-1"}, "ddhost: unknown device: PH-1; did you mean PH-01?\n"},
        {{"diff", "PH-01", "1", "3"}, "ddhost: PH-01 (E1B4:3A5F21) has no version 3 (versions 1 to 2)\n"},
        {{"export", "TANK-7", "1", "-o", (files / "x.json").string()},
         "ddhost: TANK-7 (E1B4:3A5F22) has no version 1: no configuration uploaded yet\n"},
        {{"alarms", "E1B4:000001"}, "ddhost: no device E1B4:000001 in the history " + file + "\n"},
        {{"export", "PH-01", "1", "-o", files.path().string()}, "ddhost: cannot write " + files.path().string()},
    };
    for (const auto& refused : cases) {
        const auto outcome = historyCommand(refused.arguments);
        EXPECT_EQ(outcome.status, 2) << refused.message;
        EXPECT_EQ(outcome.err.rfind(refused.message, 0), 0U) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    // The refused export for TANK-7 leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(files / "x.json"));

    const auto missing = (files / "missing.db").string();
    // A missing history file is a usage error and is not created.
    const auto noHistory = support::runDdhost({"history", "--history", missing});
    EXPECT_EQ(noHistory.status, 2);
    EXPECT_EQ(noHistory.err,
              "ddhost: no history at " + missing + " (the fleet's poller writes it; --history names another file)\n");
}

}  // namespace
