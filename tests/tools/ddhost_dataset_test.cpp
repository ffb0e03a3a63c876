// `ddhost dataset new` end to end: a dataset made without a device for an
// operating mode, edited offline with `menu --dataset`, written into a unit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

TEST(DdhostDataset, NewFollowsTheOperatingModeAndNamesNoUnit) {
    const support::ScratchDirectory files;
    // One operating mode as written on the command line, with the enumeration entry and unit it
    // must produce.
    struct Case {
        std::string mode;
        int entry;
        int unit;  // of the measured value: 59 pH, 36 mV, 57 %
    };
    // The mode is accepted by its label in any letter case ("orp %") or by its entry number. For
    // example, "1" selects entry 1 and unit 36, the same result as "ORP mV".
    for (const auto& c : std::vector<Case>{{"pH", 0, 59}, {"ORP mV", 1, 36}, {"orp %", 2, 57}, {"1", 1, 36}}) {
        // Files are named after the entry, so the "1" case writes new-1.json again after "ORP mV"
        // has made it. Only --force lets that second run overwrite the file.
        const auto file = (files / ("new-" + std::to_string(c.entry) + ".json")).string();
        const auto made = support::runDdhost({"dataset", "new", file, "--mode", c.mode, "--force"});
        ASSERT_EQ(made.status, 0) << c.mode << ": " << made.err;
        EXPECT_NE(made.out.find("edit it with ddhost menu --dataset " + file), std::string::npos) << made.out;
        const auto dataset = json::parse(support::readWholeFile(file));
        EXPECT_EQ(dataset["format"], 1);
        EXPECT_EQ(dataset["values"]["manu_mode"], c.entry) << c.mode;
        EXPECT_EQ(dataset["values"]["meas_value_units"], c.unit) << c.mode;
        // A dataset made without a device belongs to no unit: its device id is 0 and its tag is
        // empty.
        EXPECT_EQ(dataset["device"]["device_id"], 0);
        EXPECT_EQ(dataset["device"]["tag"], "");
        EXPECT_EQ(dataset["values"]["device_id"], 0);
        EXPECT_FALSE(dataset["values"].contains("manu_alarm_enable_code")) << "a dataset stores no access code";
        EXPECT_FALSE(dataset["values"].contains("manu_meas_value_main")) << "no measured value";
    }

    // This is the file written by the "pH" case, entry 0, which is used here as a target that
    // already exists.
    const auto existing = (files / "new-0.json").string();
    const auto kept = support::readWholeFile(existing);
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } refusals[] = {
        {{"dataset", "new", existing, "--mode", "pH"}, "exists already"},
        {{"dataset", "new", (files / "x.json").string(), "--mode", "fast"},
         "--mode must be an operating mode, one of 0 (pH), 1 (ORP mV), 2 (ORP %); not fast"},
        {{"dataset", "new", (files / "x.json").string()}, "--mode is required"},
    };
    // Every refusal is a usage error with status 2, and the expected text appears somewhere in
    // standard error.
    for (const auto& refusal : refusals) {
        const auto refused = support::runDdhost(refusal.arguments);
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find(refusal.error), std::string::npos) << refused.err;
    }
    // The refused overwrite, which has no --force, must leave the earlier file byte for byte as it
    // was.
    EXPECT_EQ(support::readWholeFile(existing), kept);
}

// From nothing to a configured unit: made, edited offline, downloaded.
TEST(DdhostDataset, ANewDatasetIsEditedOfflineAndDownloaded) {
    const support::ScratchDirectory files;
    const auto file = (files / "plant.json").string();
    ASSERT_EQ(support::runDdhost({"dataset", "new", file, "--mode", "pH"}).status, 0);
    // Device data, the tag, a new one, written, quit.
    const auto edited = support::runDdhost({"menu", "--dataset", file}, "2\n1\nTANK-7\nw\nq\n");
    ASSERT_EQ(edited.status, 0) << edited.err << edited.out;
    EXPECT_EQ(json::parse(support::readWholeFile(file))["values"]["tag"], "TANK-7") << edited.out;

    // A "sim:" device is a simulated unit that keeps its state in the named file. substr(4) drops
    // the four-character prefix to read that file back.
    const auto unit = "sim:" + (files / "unit.json").string();
    const auto downloaded = support::runDdhost({"download", file, "--device", unit, "--yes", "--json"});
    ASSERT_EQ(downloaded.status, 0) << downloaded.err;
    const auto report = json::parse(downloaded.out);
    // An empty "refused" object means the unit accepted every value the edited dataset holds.
    EXPECT_EQ(report["refused"], json::object());
    const auto state = json::parse(support::readWholeFile(unit.substr(4)));
    EXPECT_EQ(state["values"]["tag"], "TANK-7");
}

// Opening a missing dataset in the menu is a usage error. Its message names the exact command that
// creates the file, with the pH mode filled in.
TEST(DdhostDataset, AMissingDatasetInTheMenuSaysHowToMakeOne) {
    const support::ScratchDirectory files;
    const auto missing = (files / "missing.json").string();
    const auto refused = support::runDdhost({"menu", "--dataset", missing});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("there is no such file; ddhost dataset new " + missing + " --mode pH makes one"),
              std::string::npos)
        << refused.err;
}

}  // namespace
