// `ddhost write` end to end against the embedded simulator, and the read
// output it shares: display formats, languages, invalid variables skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

// Writes a format 1 simulator state file with the given values and an empty selections object. The
// temporary stream is closed at the end of the statement, so the file is complete before any
// ddhost process reads it.
void writeState(const std::filesystem::path& file, const json& values) {
    std::ofstream(file) << json{{"format", 1}, {"values", values}, {"selections", json::object()}}.dump();
}

// A write into sim:FILE is there for the next run: the device keeps it.
TEST(DdhostWrite, AnEnumerationPersistsInTheSimulatorsStateFile) {
    // The test never creates device.json itself, so the first write starts from the simulator's
    // own values, which the expected output shows as 1 (Unsymmetrical).
    const support::ScratchDirectory files;
    const auto device = "sim:" + (files / "device.json").string();
    const auto written = support::runDdhost({"write", "manu_connect_type=Symmetrical", "--device", device});
    ASSERT_EQ(written.status, 0) << written.err;
    // The first line reports what was sent. The second line reports the change as read back, old
    // -> new, each as number and entry text.
    EXPECT_EQ(written.out,
              "wrote Wiring (manu_connect_type) = 0 (Symmetrical)\n"
              "Wiring (manu_connect_type): 1 (Unsymmetrical) -> 0 (Symmetrical)\n");

    // The read runs in a separate ddhost process, so the 0 can only come from the state file.
    // --lang de changes both the label and the entry text.
    const auto read = support::runDdhost({"read", "manu_connect_type", "--device", device, "--lang", "de"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "Verdrahtung (manu_connect_type): 0 (Symmetrisch)\n");

    // Writing entry 0 by its number matches the stored value, so the change report is "nothing
    // changed". With --names the label is left out of the written line.
    const auto again = support::runDdhost({"write", "manu_connect_type=0", "--device", device, "--names"});
    EXPECT_EQ(again.out, "wrote manu_connect_type = 0 (Symmetrical)\nnothing changed\n");
}

TEST(DdhostWrite, JsonNamesWhatWasWrittenTheTransactionsAndWhatChanged) {
    // With no --device the simulator is used and reported as "sim". Both pairs travel in one
    // transaction, as the transactions array below shows.
    const auto written = support::runDdhost({"write", "tag=NEW", "descriptor=FOR TEST", "--json"});
    ASSERT_EQ(written.status, 0) << written.err;
    const auto document = json::parse(written.out);
    EXPECT_EQ(document["format"], 1);
    EXPECT_EQ(document["device"], "sim");
    EXPECT_EQ(document["written"], json({{"tag", "NEW"}, {"descriptor", "FOR TEST"}}));
    EXPECT_EQ(document["transactions"], json::parse(R"([{"command": 18, "transaction": 0}])"));
    // "changed" holds old and new per variable. PH-SIM is the simulator's tag before any write.
    EXPECT_EQ(document["changed"]["tag"], json({{"old", "PH-SIM"}, {"new", "NEW"}}));
    EXPECT_EQ(document["changed"]["descriptor"]["new"], "FOR TEST");
    EXPECT_EQ(document["warnings"], json::array());
}

// Bad values and locked variables are usage errors (status 2), and nothing reaches the device.
TEST(DdhostWrite, RefusesBeforeSendingWithTheNameAndTheReason) {
    const support::ScratchDirectory files;
    const auto state = files / "device.json";
    // With manu_alarm_enable_code at 0 in the state, the first case expects manu_connect_type to
    // be refused as locked.
    writeState(state, {{"manu_alarm_enable_code", 0}});
    const auto device = "sim:" + state.string();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"write", "manu_connect_type=0", "--device", device},
         "ddhost: manu_connect_type is locked by the device's access code: unlock the device by running "
         "meth_access_device on it (`ddhost run meth_access_device --device URL`), which asks for the code, then "
         "write again (nothing was written)\n"},
        {{"write", "no_such_variable=1", "--device", device}, "ddhost: unknown variable: no_such_variable\n"},
        {{"write", "manu_connect_type", "--device", device}, "ddhost: write takes NAME=VALUE, not manu_connect_type\n"},
        {{"write", "manu_alarm_enable_code=x", "--device", device},
         "ddhost: value of manu_alarm_enable_code must be an integer"},
    };
    for (const auto& c : cases) {
        const auto outcome = support::runDdhost(c.arguments);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        // Only a prefix of stderr is compared, so the integer message may go on after its last
        // word.
        EXPECT_EQ(outcome.err.substr(0, c.message.size()), c.message);
    }
    // After every refusal the variable still reads as before and the state file still holds 0, so
    // no case wrote anything.
    const auto kept = support::runDdhost({"read", "manu_connect_type", "--device", device});
    EXPECT_EQ(kept.out, "Wiring (manu_connect_type): 1 (Unsymmetrical)\n");
    EXPECT_EQ(json::parse(support::readWholeFile(state))["values"]["manu_alarm_enable_code"], 0);
}

// A value for an enumeration that is neither an entry's number nor its text: the message lists the entries.
// A text the wire code cannot carry is a usage error like any other misfit, wherever it stands among the
// values: the tag given before it is not written either.
TEST(DdhostWrite, ATextTheWireCodeCannotCarrySendsNothing) {
    const support::ScratchDirectory files;
    const auto state = files / "device.json";
    // An empty values object leaves every variable at the simulator's own value.
    writeState(state, json::object());
    const auto device = "sim:" + state.string();
    // The second and third cases put a valid tag before the unsendable message. The third case
    // checks that --json also leaves stdout empty.
    const std::vector<std::vector<std::string>> cases{
        {"write", "tag=TANK~7", "--device", device},
        {"write", "tag=FIRST", "message=bad~", "--device", device},
        {"write", "tag=FIRST", "message=bad~", "--device", device, "--json"},
    };
    for (const auto& arguments : cases) {
        const auto outcome = support::runDdhost(arguments);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find("cannot be carried in PACKED_ASCII"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("(nothing was written)"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    // The tag is still PH-SIM, so the valid tag=FIRST in the mixed cases was not sent either.
    const auto read = support::runDdhost({"read", "tag", "--device", device});
    EXPECT_EQ(read.out, "Tag (tag): \"PH-SIM\"\n");
}

TEST(DdhostWrite, AValueThatIsNoEntryListsTheEntries) {
    // A numeric value appears bare in the message (7) and a text value quoted ("Foo"). "symmetric"
    // shows that a near spelling of an entry text is not accepted.
    const std::string entries = "must be one of 0 (Symmetrical), 1 (Unsymmetrical), not ";
    for (const auto& [value, given] : std::vector<std::pair<std::string, std::string>>{
             {"7", "7"}, {"Foo", "\"Foo\""}, {"symmetric", "\"symmetric\""}}) {
        const auto refused = support::runDdhost({"write", "manu_connect_type=" + value, "--device", "sim"});
        EXPECT_EQ(refused.status, 2) << refused.err;
        // The whole of stderr is compared, including the closing "(nothing was written)".
        EXPECT_EQ(refused.err, "ddhost: value of manu_connect_type " + entries + given + " (nothing was written)\n");
    }
}

TEST(DdhostRead, ShowsValuesInTheirDisplayFormatAndSkipsInvalidOnes) {
    // The values must be rendered in their display format, and the variable that is invalid under
    // the current settings is reported instead of read.
    const auto read = support::runDdhost({"read", "manu_meas_value_main", "manu_temp_sensor", "manu_pv_offset"});
    ASSERT_EQ(read.status, 0) << read.err;
    // pH mode: two decimals, whatever digits the float holds.
    EXPECT_TRUE(
        std::regex_search(read.out, std::regex("^Meas.value \\(manu_meas_value_main\\): -?[0-9]+\\.[0-9]{2} pH\n")))
        << read.out;
    // manu_pv_offset shows as 0.00 with the pH unit, the same two decimals as the measured value.
    EXPECT_NE(read.out.find("(manu_pv_offset): 0.00 pH\n"), std::string::npos) << read.out;
    // The leading newline makes the pattern match at the start of a line, after the preceding
    // variable's line.
    EXPECT_NE(read.out.find(
                  "\nTemperature Sensor (manu_temp_sensor): not read, not valid with the device's current settings\n"),
              std::string::npos)
        << read.out;

    // In JSON a skipped variable is left out of "values" and appears under "skipped" with its
    // reason. "labels" holds the display label of each variable read.
    const auto document = json::parse(support::runDdhost({"read", "manu_temp_sensor", "manu_mode", "--json"}).out);
    EXPECT_EQ(document["values"], json({{"manu_mode", 0}}));
    EXPECT_EQ(document["skipped"], json({{"manu_temp_sensor", "not valid with the device's current settings"}}));
    EXPECT_EQ(document["labels"]["manu_mode"], "Oper.mode");
    // --lang de changes the JSON labels too.
    EXPECT_EQ(json::parse(support::runDdhost({"read", "manu_mode", "--json", "--lang", "de"}).out)["labels"],
              json({{"manu_mode", "Betriebsart"}}));
}

}  // namespace
