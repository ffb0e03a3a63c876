// `ddhost download` end to end: datasets uploaded from one simulated unit (a
// state file) written into another.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

// Two units, each a state file: the original with a configuration of its own, the target with the defaults
// and its configuration closed by the access code; and the original's configuration uploaded.
struct TwoUnits {
    // Both units are given as "sim:" state files in format 1. The target defaults to access code
    // 0. The original is then uploaded into dataset, and every test downloads from that dataset.
    explicit TwoUnits(const json& original, const json& target = {{"manu_alarm_enable_code", 0}}) {
        originalDevice = "sim:" + files.write("original.json", json{{"format", 1}, {"values", original}}.dump());
        targetDevice = "sim:" + files.write("target.json", json{{"format", 1}, {"values", target}}.dump());
        dataset = (files / "dataset.json").string();
        const auto uploaded = support::runDdhost({"upload", "--device", originalDevice, "-o", dataset});
        EXPECT_EQ(uploaded.status, 0) << uploaded.err;
    }
    // Strips the "sim:" prefix and reads the state file again, so each call sees what the last run
    // left.
    [[nodiscard]] json targetState() const { return json::parse(support::readWholeFile(targetDevice.substr(4))); }
    [[nodiscard]] json targetValue(const std::string& name) const { return targetState()["values"][name]; }

    support::ScratchDirectory files;
    std::string originalDevice;
    std::string targetDevice;
    std::string dataset;
};

// Works for both a JSON array and a std::vector, since std::find compares each element with the
// name.
template <class Json>
bool holds(const Json& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(DdhostDownload, WritesWhatDiffersAndReportsAsJson) {
    TwoUnits units(json{{"tag", "TANK-7"}, {"manu_connect_type", 0}, {"meas_damping_value", 3.5}});
    // The target's tag, PH-SIM, differs from the dataset's TANK-7, so --yes is what lets this
    // first download run without a terminal.
    const auto downloaded =
        support::runDdhost({"download", units.dataset, "--device", units.targetDevice, "--yes", "--json"});
    ASSERT_EQ(downloaded.status, 0) << downloaded.err;
    // ordered_json keeps the keys in the order they were printed, so this checks the report's
    // layout. The plain json parse below is used for the values.
    const auto ordered = nlohmann::ordered_json::parse(downloaded.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "device", "written", "skipped", "refused", "mismatched",
                                              "transactions", "unchanged", "preview"}));
    const auto report = json::parse(downloaded.out);
    EXPECT_EQ(report["format"], 1);
    EXPECT_EQ(report["refused"], json::object());
    EXPECT_EQ(report["mismatched"], json::object());
    // device_id is reported as skipped because it is read-only, not as refused.
    EXPECT_EQ(report["skipped"]["device_id"], "read-only");
    // Only what differs goes (and what the device did not give: valid only once the wiring is written), and
    // what the device holds already is named.
    const auto& preview = report["preview"];
    // Every written value is either changed or one the device did not give, so nothing equal is
    // sent again.
    for (const auto& name : report["written"]) {
        EXPECT_TRUE(preview["changed"].contains(name) || preview["not_on_device"].contains(name)) << name;
    }
    for (const auto* name : {"tag", "manu_connect_type", "meas_damping_value", "manu_check_ref_electr_alarm"}) {
        EXPECT_TRUE(holds(report["written"], name)) << name;
    }
    // One transaction may carry several values, so there are never more transactions than values
    // written.
    EXPECT_LE(report["transactions"].get<std::size_t>(), report["written"].size());
    for (const auto* name : {"descriptor", "date", "manu_mode", "manu_relay_function"}) {
        EXPECT_TRUE(holds(report["unchanged"], name)) << name;
    }
    EXPECT_EQ(report["preview"]["changed"]["tag"]["a"], "PH-SIM");
    EXPECT_EQ(report["preview"]["changed"]["tag"]["b"], "TANK-7");
    // Exactly three values differ: tag, manu_connect_type and meas_damping_value.
    // manu_check_ref_electr_alarm is written as not on the device, not as changed.
    EXPECT_EQ(report["preview"]["changed"].size(), 3U) << report["preview"].dump(2);
    EXPECT_EQ(units.targetValue("tag"), "TANK-7");
    EXPECT_EQ(units.targetValue("manu_connect_type"), 0);
    EXPECT_EQ(units.targetValue("meas_damping_value"), 3.5);
    EXPECT_EQ(units.targetValue("manu_alarm_enable_code"), 0) << "the access code is as it was";

    // --all writes every value again, what the device holds included.
    const auto all = support::runDdhost({"download", units.dataset, "--device", units.targetDevice, "--all", "--json"});
    ASSERT_EQ(all.status, 0) << all.err;
    const auto allReport = json::parse(all.out);
    EXPECT_EQ(allReport["unchanged"], json::array());
    // With --all, nothing is left unchanged. More than ten transactions shows that values the
    // device already held were written again.
    EXPECT_GT(allReport["transactions"].get<int>(), 10);
    EXPECT_TRUE(holds(allReport["written"], "descriptor"));

    // The same unit again: nothing to write, nothing to ask, a short report for people.
    const auto again = support::runDdhost({"download", units.dataset, "--device", units.targetDevice});
    ASSERT_EQ(again.status, 0) << again.err;
    // On the third run the unit holds everything. The people-facing report starts with that
    // statement, then zero written values in zero transactions, then the unchanged count.
    EXPECT_EQ(again.out.rfind("the device holds every value of " + units.dataset +
                                  " already\nwritten: 0 values in 0 "
                                  "write transactions\nunchanged: ",
                              0),
              0U)
        << again.out;
    // By default read-only values are only counted with "(read-only)". --verbose lists each
    // skipped and unchanged value on a line of its own.
    EXPECT_EQ(again.out.find("skipped "), std::string::npos) << "read-only values are counted, not listed";
    EXPECT_NE(again.out.find("(read-only)\n"), std::string::npos) << again.out;
    const auto verbose = support::runDdhost({"download", units.dataset, "--device", units.targetDevice, "--verbose"});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_NE(verbose.out.find("\nskipped Dev id (device_id): read-only\n"), std::string::npos) << verbose.out;
    EXPECT_NE(verbose.out.find("\nunchanged Tag (tag)\n"), std::string::npos) << verbose.out;
}

TEST(DdhostDownload, ADryRunShowsWhatWouldChangeAndWritesNothing) {
    TwoUnits units(json{{"descriptor", "BASIN 2"}, {"manu_connect_type", 0}});
    const auto before = support::readWholeFile(units.targetDevice.substr(4));
    const auto shown = support::runDdhost({"download", units.dataset, "--device", units.targetDevice, "--dry-run"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The device is side a and the dataset side b, so each arrow points from what the unit holds
    // to what would be written.
    EXPECT_EQ(shown.out.rfind("what the download changes, " + units.targetDevice + " → " + units.dataset +
                                  ":\n"
                                  "Changed:\n"
                                  "  Descriptor (descriptor): \"PH/ORP ANALYSER\" → \"BASIN 2\"\n"
                                  "  Wiring (manu_connect_type): Unsymmetrical → Symmetrical\n",
                              0),
              0U)
        << shown.out;
    // Valid only once the wiring is written: not on the device yet.
    EXPECT_NE(shown.out.find("Only in " + units.dataset +
                             ":\n  SCS ref.electrode (manu_check_ref_electr_alarm): On (not read "
                             "in " +
                             units.targetDevice + ")\n"),
              std::string::npos)
        << shown.out;
    const auto asJson =
        support::runDdhost({"download", units.dataset, "--device", units.targetDevice, "--dry-run", "--json"});
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    const auto document = json::parse(asJson.out);
    EXPECT_EQ(document["dry_run"], true);
    EXPECT_EQ(document["preview"]["changed"]["manu_connect_type"]["b_text"], "Symmetrical");
    // A dry run, in text or JSON, must leave the state file byte for byte unchanged.
    EXPECT_EQ(support::readWholeFile(units.targetDevice.substr(4)), before);
}

// Another unit or another tag is written only when someone says so: at a terminal by answering, in a script
// by --yes; otherwise nothing is written.
TEST(DdhostDownload, AnotherUnitOrTagNeedsYesOffATerminal) {
    TwoUnits units(json{{"descriptor", "BASIN 2"}});
    auto dataset = json::parse(support::readWholeFile(units.dataset));
    // 0x0B0001 is a different id from the target's 0x0A13EC, so the dataset names another unit.
    dataset["device"]["device_id"] = 0x0B0001;
    const auto other = units.files.write("other.json", dataset.dump());
    // Without --yes, and with no terminal for answering, the download exits with 1. The message
    // names both identities and tells how to go on.
    const auto refused = support::runDdhost({"download", other, "--device", units.targetDevice});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("the dataset is of device id 0x0B0001, tag \"PH-SIM\", the device is device id "
                               "0x0A13EC, tag \"PH-SIM\"; standard input is not a terminal, so nobody can "
                               "confirm: run it with --yes"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(units.targetValue("descriptor"), "BASIN 2");

    const auto accepted = support::runDdhost({"download", other, "--device", units.targetDevice, "--yes"});
    ASSERT_EQ(accepted.status, 0) << accepted.err;
    // With --yes the mismatch is only noted on standard output, and the values are written.
    EXPECT_NE(accepted.out.find("note: the dataset is of device id 0x0B0001"), std::string::npos) << accepted.out;
    EXPECT_EQ(units.targetValue("descriptor"), "BASIN 2");

    // The id now matches, but the tag in both the values and the identity is different. That alone
    // is enough to need confirmation.
    dataset["device"]["device_id"] = 0x0A13EC;
    dataset["values"]["tag"] = "TANK-7";
    dataset["device"]["tag"] = "TANK-7";
    const auto retagged = units.files.write("retagged.json", dataset.dump());
    const auto tag = support::runDdhost({"download", retagged, "--device", units.targetDevice});
    EXPECT_EQ(tag.status, 1);
    EXPECT_NE(tag.err.find("tag \"TANK-7\""), std::string::npos) << tag.err;
    EXPECT_EQ(units.targetValue("tag"), "PH-SIM");
}

// Changing the operating mode asks first; off a terminal only --yes answers, and without it nothing is written.
TEST(DdhostDownload, AModeChangeNeedsYesOffATerminal) {
    TwoUnits units(json{{"manu_mode", 1}, {"descriptor", "REDOX"}});
    const auto refused = support::runDdhost({"download", units.dataset, "--device", units.targetDevice});
    // The mode change is asked about before anything is written. Without --yes the opening of the
    // device does not finish, so the exit status is 1.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("standard input is not a terminal: run it with --yes to accept"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("ddhost: the download stopped: opening the device for the download did not finish"),
              std::string::npos)
        << refused.err;
    // The error text may not contain the name __RIR__.
    EXPECT_EQ(refused.err.find("__RIR__"), std::string::npos) << refused.err;
    // The mode, the descriptor and the access code are all as they were, so nothing was written
    // before the refusal.
    EXPECT_EQ(units.targetValue("manu_mode"), 0);
    EXPECT_EQ(units.targetValue("descriptor"), "PH/ORP ANALYSER");
    EXPECT_EQ(units.targetValue("manu_alarm_enable_code"), 0);
}

// A reset selector in a dataset (here edited by hand) is never written: the device would reset.
TEST(DdhostDownload, NeverWritesAResetSelector) {
    TwoUnits units(json{{"descriptor", "BASIN 2"}});
    auto dataset = json::parse(support::readWholeFile(units.dataset));
    // An upload holds manu_reset_device, so only its value needs editing. Value 2 is set here.
    ASSERT_TRUE(dataset["values"].contains("manu_reset_device"));
    dataset["values"]["manu_reset_device"] = 2;
    const auto edited = units.files.write("edited.json", dataset.dump());
    // The selector is skipped both with and without --all, so writing every value does not include
    // it.
    for (const auto& extra : {std::vector<std::string>{"--json"}, {"--all", "--json"}}) {
        std::vector<std::string> arguments{"download", edited, "--device", units.targetDevice};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto downloaded = support::runDdhost(arguments);
        ASSERT_EQ(downloaded.status, 0) << downloaded.err;
        const auto report = json::parse(downloaded.out);
        EXPECT_FALSE(holds(report["written"], "manu_reset_device")) << report.dump(2);
        EXPECT_NE(report["skipped"]["manu_reset_device"].get<std::string>().find("makes the device act"),
                  std::string::npos);
        EXPECT_EQ(units.targetValue("manu_reset_device"), 0);
        // Had a reset gone through, the descriptor written in the same run would not be kept.
        EXPECT_EQ(units.targetValue("descriptor"), "BASIN 2") << "no reset took the configuration back";
    }
    const auto shown = support::runDdhost({"download", edited, "--device", units.targetDevice});
    // In the text report, the skipped selector is counted under "not written", with the reason.
    EXPECT_NE(shown.out.find("not written: 1 (writing it makes the device act"), std::string::npos) << shown.out;
}

TEST(DdhostDownload, ALockedUnitIsNotWritten) {
    // The target holds access code 4711, not 0. The run is refused even with --yes.
    TwoUnits units(json{{"tag", "TANK-7"}}, json{{"manu_alarm_enable_code", 4711}});
    const auto refused =
        support::runDdhost({"download", units.dataset, "--device", units.targetDevice, "--yes", "--json"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("ddhost: the download stopped: Download aborted, device is hardware locked.\n"),
              std::string::npos)
        << refused.err;
    // When the download stops, the JSON report is still printed. It shows nothing written and zero
    // transactions.
    const auto report = json::parse(refused.out);
    EXPECT_EQ(report["written"], json::array());
    EXPECT_EQ(report["transactions"], 0);
    EXPECT_NE(units.targetValue("tag"), "TANK-7");
}

// What is wrong with the file is said before the device is opened, and the device is not touched.
TEST(DdhostDownload, RefusesADatasetItCannotWriteWhole) {
    // An empty original gives an upload of the unit's defaults. Each case changes a copy of that
    // upload in one place.
    TwoUnits units(json::object());
    const auto original = json::parse(support::readWholeFile(units.dataset));
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string message;
    };
    // Each case holds a name for the trace, the change made to the dataset, and a text the error
    // must contain.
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
        // A fresh copy for each case keeps changes from building up across cases. changed.json is
        // written again under the same name every time.
        auto changed = original;
        c.change(changed);
        const auto file = units.files.write("changed.json", changed.dump());
        const auto refused = support::runDdhost({"download", file, "--device", units.targetDevice, "--yes"});
        // Each bad dataset is a usage error with status 2. Nothing is printed on standard output,
        // and the unit's state file stays byte for byte the same.
        EXPECT_EQ(refused.status, 2) << c.name << ": " << refused.err;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << c.name << ": " << refused.err;
        EXPECT_EQ(refused.out, "") << c.name;
        EXPECT_EQ(support::readWholeFile(units.targetDevice.substr(4)), before) << c.name;
    }
}

}  // namespace
