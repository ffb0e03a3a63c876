// `ddhost diff` end to end: two datasets that differ in an enumeration, a
// float, a text, the device identity and a variable only one of them holds;
// equal ones; files that are no datasets of this description; the
// configuration without what changes while the device runs; a backup against
// the device.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "refhost/objects.hpp"
#include "support/ddhost.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"
#include "support/trace.hpp"

namespace {

using json = nlohmann::json;

// Builds small datasets in a scratch folder and checks them against the description loaded in
// host. Every dataset shares one fixed upload time, so each header line can be written in advance.
class DdhostDiff : public testing::Test {
protected:
    // A dataset of this description's device with the given device id, values and, when given, unread variables.
    [[nodiscard]] std::string dataset(const std::string& name, std::int32_t deviceId, const json& values,
                                      const json& notRead = json::array()) const {
        // The device's tag follows the tag in values, or is empty when there is none, so the
        // identity and the values agree. The description's name and revision numbers are fixed for
        // every dataset made here.
        json document{{"format", 1},
                      {"description", {{"server_name", "VEREVI_D52046337"}, {"version", " 1.0"}}},
                      {"device",
                       {{"manufacturer_id", onlyEntry("manufacturer_id")},
                        {"device_type", onlyEntry("device_type")},
                        {"device_id", deviceId},
                        {"universal_revision", 5},
                        {"transmitter_revision", 2},
                        {"software_revision", 2},
                        {"tag", values.value("tag", "")}}},
                      {"uploaded_at", "2026-12-13T09:41:07Z"},
                      {"values", values}};
        // not_read is added only when it has entries, so most datasets carry no such key at all.
        if (!notRead.empty()) {
            document["not_read"] = notRead;
        }
        return files.write(name, document.dump());
    }

    // Takes the value of the first entry in the variable's enumeration, so manufacturer_id and
    // device_type come from the loaded description and not from fixed numbers. The dynamic_cast to
    // a reference throws std::bad_cast if the variable's type is not a VariableType.
    [[nodiscard]] std::int32_t onlyEntry(const std::string& variable) const {
        const auto& type = dynamic_cast<const refhost::VariableType&>(*host.session.variable(variable).type);
        return type.enums.front().first;
    }

    // files is declared before host, so the scratch folder is built first and destroyed last.
    support::ScratchDirectory files;
    support::LoadedDevice host;
};

TEST_F(DdhostDiff, NamesEveryDifferenceInTheDescriptionsWords) {
    // The two datasets differ in device id, tag, an enumeration and a float. They agree on
    // manu_relay_number and manu_mode, so those two may not be reported. message is held only by
    // the first and is marked as not read in the second.
    const auto before = dataset("november.json", 0x0A13EC,
                                {{"tag", "PH-01"},
                                 {"manu_relay_number", 1},
                                 {"manu_relay_function", 3},
                                 {"meas_upper_range_value", 14.0},
                                 {"message", "BASIN 2"},
                                 {"manu_mode", 0}});
    const auto after = dataset("today.json", 0x0A13ED,
                               {{"tag", "PH-02"},
                                {"manu_relay_number", 1},
                                {"manu_relay_function", 4},
                                {"meas_upper_range_value", 12.5},
                                {"manu_mode", 0}},
                               {"message"});

    const auto shown = support::runDdhost({"diff", before, after});
    // Status 1 means the datasets differ, which is not an error, so standard error stays empty.
    EXPECT_EQ(shown.status, 1) << shown.err;
    EXPECT_EQ(shown.err, "");
    // Each file is headed by its upload time. The device id is shown as six uppercase hex digits,
    // enumerations by their entry labels, and the float with two decimals. The tag appears twice,
    // once under Device and once as a changed value.
    EXPECT_EQ(shown.out, before + " (uploaded 2026-12-13T09:41:07Z) → " + after +
                             " (uploaded 2026-12-13T09:41:07Z)\n"
                             "Device:\n"
                             "  device id: 0x0A13EC → 0x0A13ED\n"
                             "  tag: \"PH-01\" → \"PH-02\"\n"
                             "Changed:\n"
                             "  Rel.func. (manu_relay_function): PID → Timer\n"
                             "  PV URV (meas_upper_range_value): 14.00 → 12.50\n"
                             "  Tag (tag): \"PH-01\" → \"PH-02\"\n"
                             "Only in " +
                             before +
                             ":\n"
                             "  Message (message): \"BASIN 2\" (not read in " +
                             after + ")\n");

    // --lang de changes only the labels and entry texts; the variable names in brackets stay the
    // same.
    const auto german = support::runDdhost({"diff", before, after, "--lang", "de"});
    EXPECT_EQ(german.status, 1) << german.err;
    EXPECT_NE(german.out.find("  Rel.funktion (manu_relay_function): PID-Regler → Timer\n"), std::string::npos)
        << german.out;
    EXPECT_NE(german.out.find("  Nachricht (message): \"BASIN 2\""), std::string::npos) << german.out;

    const auto asJson = support::runDdhost({"diff", before, after, "--json"});
    EXPECT_EQ(asJson.status, 1) << asJson.err;
    const auto document = json::parse(asJson.out);
    EXPECT_EQ(document["format"], 1);
    EXPECT_EQ(document["equal"], false);
    // The JSON gives device ids in decimal. For example, 0x0A13EC is 655360 + 5100 = 660460, and
    // 0x0A13ED is 660461.
    EXPECT_EQ(document["identity"],
              json::parse(R"({"device_id": {"a": 660460, "b": 660461}, "tag": {"a": "PH-01", "b": "PH-02"}})"));
    EXPECT_EQ(document["changed"]["manu_relay_function"],
              json::parse(R"({"label": "Rel.func.", "a": 3, "b": 4, "a_text": "PID", "b_text": "Timer"})"));
    EXPECT_EQ(document["changed"]["meas_upper_range_value"]["b"], 12.5);
    // Three values change: manu_relay_function, meas_upper_range_value and tag. The two equal
    // values are left out.
    EXPECT_EQ(document["changed"].size(), 3U);
    EXPECT_EQ(document["only_in_a"]["message"]["value"], "BASIN 2");
    EXPECT_EQ(document["only_in_a"]["message"]["not_read_in_other"], true);
    // An empty object, not a missing key, stands for "nothing only in b".
    EXPECT_EQ(document["only_in_b"], json::object());
}

TEST_F(DdhostDiff, ValuesCompareAsTheirVariablesHoldThem) {
    // 7.0000001 is 7 as a float holds it; a text differs in its case and in a trailing space.
    const auto a = dataset(
        "a.json", 1,
        {{"manu_mode", 1}, {"meas_upper_range_value", 7.0000001}, {"message", "BASIN 2"}, {"descriptor", "LOOP"}});
    const auto b =
        dataset("b.json", 1,
                {{"message", "Basin 2"}, {"descriptor", "LOOP "}, {"meas_upper_range_value", 7.0}, {"manu_mode", 1}});
    const auto document = json::parse(support::runDdhost({"diff", a, b, "--json"}).out);
    EXPECT_FALSE(document["changed"].contains("meas_upper_range_value")) << document.dump(2);
    EXPECT_FALSE(document["changed"].contains("manu_mode")) << document.dump(2);
    EXPECT_EQ(document["changed"]["message"]["b"], "Basin 2");
    EXPECT_EQ(document["changed"]["descriptor"]["b"], "LOOP ");
    // Both datasets have device id 1 and no tag, so the identity has no entry.
    EXPECT_EQ(document["identity"], json::object());

    // The keys are given in a different order from a, so the check also shows that key order does
    // not count.
    const auto same =
        dataset("same.json", 1,
                {{"descriptor", "LOOP"}, {"message", "BASIN 2"}, {"meas_upper_range_value", 7.0}, {"manu_mode", 1}});
    const auto equal = support::runDdhost({"diff", a, same});
    // Equal datasets exit with 0, and the single line names both files and both upload times.
    EXPECT_EQ(equal.status, 0) << equal.err;
    EXPECT_EQ(equal.out, "no differences between " + a + " (uploaded 2026-12-13T09:41:07Z) and " + same +
                             " (uploaded 2026-12-13T09:41:07Z)\n");
    const auto equalJson = support::runDdhost({"diff", a, same, "--json"});
    EXPECT_EQ(equalJson.status, 0) << equalJson.err;
    EXPECT_EQ(json::parse(equalJson.out)["equal"], true);
}

TEST_F(DdhostDiff, ControlCharactersFromADatasetAreShownEscaped) {
    const auto a = dataset("a.json", 1, {{"message", std::string("AB\0CD", 5)}, {"descriptor", "TAB\tBELL\a"}});
    auto document = json::parse(support::readWholeFile(a));
    // The upload time is changed after writing, because the fixture always stamps the same time.
    // The file is then written again under the same name.
    document["uploaded_at"] = "2026-12-13\x1b[2J";
    files.write("a.json", document.dump());
    const auto b = dataset("b.json", 1, {{"message", "ABCD"}, {"descriptor", "TAB"}});

    const auto shown = support::runDdhost({"diff", a, b});
    EXPECT_EQ(shown.status, 1) << shown.err;
    EXPECT_NE(shown.out.find("(message): \"AB\\u0000CD\" → \"ABCD\"\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("(descriptor): \"TAB\\tBELL\\u0007\" → \"TAB\"\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("(uploaded 2026-12-13\\u001B[2J)"), std::string::npos) << shown.out;
    // No byte below 0x20 other than the newline may reach the terminal. The cast to unsigned char
    // keeps the UTF-8 bytes of "→", which are 0x80 or higher, from counting.
    for (const char c : shown.out) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << "control character " << int{c};
    }
}

TEST_F(DdhostDiff, TheAccessCodeIsNeverShown) {
    const auto a = dataset("a.json", 1, {{"manu_alarm_enable_code", 4711}});
    const auto b = dataset("b.json", 1, {{"manu_alarm_enable_code", 37}});
    for (const auto& arguments : {std::vector<std::string>{"diff", a, b}, {"diff", a, b, "--json"}}) {
        const auto shown = support::runDdhost(arguments);
        EXPECT_EQ(shown.status, 1) << shown.err;
        // The access code is named as a difference, but neither of its values appears in text or
        // JSON output.
        EXPECT_NE(shown.out.find("manu_alarm_enable_code"), std::string::npos) << shown.out;
        EXPECT_EQ(shown.out.find("4711"), std::string::npos) << shown.out;
        EXPECT_EQ(shown.out.find("37"), std::string::npos) << shown.out;
    }
}

TEST_F(DdhostDiff, RefusesAFileThatIsNoDatasetOfThisDeviceNamingIt) {
    const auto good = dataset("good.json", 1, {{"manu_mode", 1}});
    struct BadFile {
        std::string file;
        std::string why;  // in the message after the file's name
    };
    // Each case pairs a file with the part of the message that says why it was refused. /dev/zero
    // never ends, so it is refused by size alone, with the 16 MiB limit named.
    const std::vector<BadFile> cases{
        {files.write("plain.json", R"({"tag": "PH-01"})"), "is no dataset"},
        {(files / "missing.json").string(), "cannot read"},
        {files.write("broken.json", R"({"format": 1, "values": )"), "is not valid JSON"},
        {files.write("future.json", R"({"format": 2, "values": {}})"), "dataset format 2"},
        {dataset("unknown.json", 1, {{"no_such_variable", 1}}), "no_such_variable"},
        {dataset("misfit.json", 1, {{"manu_mode", "fast"}}), "manu_mode"},
        {"/dev/zero", "it is larger than 16 MiB"},
    };
    for (const auto& bad : cases) {
        // The bad file is tried as both the first and the second argument. Either way the message
        // names it, the status is 2 and nothing goes to standard output.
        for (const auto& arguments : {std::vector<std::string>{"diff", good, bad.file}, {"diff", bad.file, good}}) {
            const auto refused = support::runDdhost(arguments);
            EXPECT_EQ(refused.status, 2) << bad.file << ": " << refused.err;
            EXPECT_NE(refused.err.find(bad.file), std::string::npos) << refused.err;
            EXPECT_NE(refused.err.find(bad.why), std::string::npos) << refused.err;
            EXPECT_EQ(refused.out, "");
        }
    }
}

// Measured values and status change between two uploads of an unchanged device: the configuration is
// compared without them, --all compares them too.
TEST_F(DdhostDiff, LeavesOutWhatChangesWhileTheDeviceRunsUnlessAll) {
    // The two uploads differ only in the measured value, the device status and the percent of
    // range. meas_damping_value is the same in both.
    const auto morning = dataset("morning.json", 1,
                                 {{"tag", "PH-01"},
                                  {"manu_meas_value_main", 7.02},
                                  {"device_status", 0},
                                  {"meas_percent_range", 50.1},
                                  {"meas_damping_value", 3.5}});
    const auto evening = dataset("evening.json", 1,
                                 {{"tag", "PH-01"},
                                  {"manu_meas_value_main", 6.91},
                                  {"device_status", 0x40},
                                  {"meas_percent_range", 49.3},
                                  {"meas_damping_value", 3.5}});
    const auto configuration = support::runDdhost({"diff", morning, evening});
    // The three values that change during operation are left out, so the datasets count as equal
    // and the program exits with 0. A note still counts what was left out.
    EXPECT_EQ(configuration.status, 0) << configuration.err << configuration.out;
    EXPECT_NE(configuration.out.find("(3 values that change while the device runs are left out"), std::string::npos)
        << configuration.out;
    const auto document = json::parse(support::runDdhost({"diff", morning, evening, "--json"}).out);
    EXPECT_EQ(document["equal"], true);
    EXPECT_EQ(document["compared"], "configuration");
    // The expected left_out list is in alphabetical order, and it holds only what differed here.
    // The equal damping value is not in it.
    EXPECT_EQ(document["left_out"], json({"device_status", "manu_meas_value_main", "meas_percent_range"}));

    const auto everything = support::runDdhost({"diff", morning, evening, "--all", "--json"});
    EXPECT_EQ(everything.status, 1) << everything.err;
    const auto all = json::parse(everything.out);
    EXPECT_EQ(all["compared"], "all");
    EXPECT_EQ(all["left_out"], json::array());
    // With --all, the three running values are compared and reported as changed, so the program
    // exits with 1. device_status 0x40 is shown as 64 in the JSON.
    EXPECT_EQ(all["changed"].size(), 3U) << all.dump(2);
    EXPECT_EQ(all["changed"]["device_status"]["b"], 0x40);

    // What changes in the configuration still counts.
    const auto edited = dataset("edited.json", 1,
                                {{"tag", "PH-01"},
                                 {"manu_meas_value_main", 7.02},
                                 {"device_status", 0},
                                 {"meas_percent_range", 50.1},
                                 {"meas_damping_value", 4.0}});
    const auto changed = support::runDdhost({"diff", morning, edited});
    EXPECT_EQ(changed.status, 1) << changed.err;
    // A configuration change is still reported when running values are left out. It is shown with
    // two decimals and the unit s.
    EXPECT_NE(changed.out.find("(meas_damping_value): 3.50 s → 4.00 s"), std::string::npos) << changed.out;
}

// The device's commands in a --trace, in the order sent.
std::vector<int> commandsSent(const std::string& trace) {
    std::vector<int> commands;
    for (const auto& line : support::traceOf(trace).frames) {
        // Only frames sent to the device, those starting with "-> ", that contain " cmd " are
        // counted. at + 5 skips the five characters of " cmd ", and stoi reads the number that
        // follows. For example, "-> ... cmd 13 ..." gives 13.
        if (const auto at = line.find(" cmd "); line.starts_with("-> ") && at != std::string::npos) {
            commands.push_back(std::stoi(line.substr(at + 5)));
        }
    }
    return commands;
}

// A backup against the device as it is now: an upload and a second one of the same device agree, and what
// was changed on the device since shows; only what the backup holds is read.
TEST(DdhostDiffDevice, ComparesABackupWithTheDevice) {
    const support::ScratchDirectory files;
    const auto device = "sim:" + (files / "unit.json").string();
    const auto first = (files / "first.json").string();
    const auto second = (files / "second.json").string();
    // Two uploads of the same unching unit are taken to check that uploading itself is repeatable.
    for (const auto& file : {first, second}) {
        const auto uploaded = support::runDdhost({"upload", "--device", device, "-o", file});
        ASSERT_EQ(uploaded.status, 0) << uploaded.err;
    }
    const auto roundTrip = support::runDdhost({"diff", first, second});
    EXPECT_EQ(roundTrip.status, 0) << roundTrip.out;

    // With --device, the second side is read from the unit and not from a file.
    const auto same = support::runDdhost({"diff", first, "--device", device});
    EXPECT_EQ(same.status, 0) << same.err << same.out;
    EXPECT_EQ(same.out.rfind("no differences between " + first, 0), 0U) << same.out;

    // Writing one value on the unit makes the backup differ from the unit in exactly that value.
    ASSERT_EQ(support::runDdhost({"write", "descriptor=BASIN 3", "--device", device}).status, 0);
    const auto changed = support::runDdhost({"diff", first, "--device", device, "--json"});
    EXPECT_EQ(changed.status, 1) << changed.err;
    const auto document = json::parse(changed.out);
    // In the JSON report, side b is named by the device string.
    EXPECT_EQ(document["b"], device);
    EXPECT_EQ(document["identity"], json::object()) << "the same unit";
    EXPECT_EQ(document["changed"].size(), 1U) << document.dump(2);
    EXPECT_EQ(document["changed"]["descriptor"]["b"], "BASIN 3");

    const support::ScratchDirectory small;
    auto backup = json::parse(support::readWholeFile(first));
    // The backup is cut down to the one value the unit now holds, so the comparison must find no
    // difference.
    backup["values"] = {{"descriptor", "BASIN 3"}};
    const auto tagOnly = small.write("descriptor.json", backup.dump());
    const auto traced = support::runDdhost({"diff", tagOnly, "--device", device, "--trace"});
    EXPECT_EQ(traced.status, 0) << traced.err << traced.out;
    const auto sent = commandsSent(traced.err);
    // Comparing as a set ignores order and repeats. Only these two commands may appear, so nothing
    // beyond what the cut-down backup holds is read.
    EXPECT_EQ(std::set<int>(sent.begin(), sent.end()), (std::set<int>{0, 13})) << traced.err;
}

TEST(DdhostDiffDevice, TakesEitherASecondDatasetOrADevice) {
    const support::ScratchDirectory files;
    const auto a = files.write("a.json", "{}");
    for (const auto& arguments :
         {std::vector<std::string>{"diff", a}, {"diff", a, a, "--device", "sim"}, {"diff", a, a, "--timeout", "100"}}) {
        const auto refused = support::runDdhost(arguments);
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

}  // namespace
