// `ddhost list` and `ddhost show` against the description: items of each
// kind, two languages, what current values change, and a device's values.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "access/access_codes.hpp"
#include "support/ddhost.hpp"
#include "support/scratch.hpp"
#include "support/trace.hpp"

namespace {

using json = nlohmann::json;

// The line that starts with `start`; "" when there is none.
std::string lineStarting(const std::string& text, const std::string& start) {
    // rfind with position 0 is a prefix test. Callers pass a name followed by a space, so "tag "
    // does not match a line for a longer name such as tag_descriptor.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return {};
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A field of `show` as it starts: the title, then the value from column 17 on.
std::string field(const std::string& title, const std::string& value) {
    // The title is padded to 16 characters so that the value starts in column 17: "  Type:" is 7
    // characters and gets 9 spaces. A head of 16 or more characters gets a single space.
    const auto head = "  " + title + ":";
    return head + std::string(head.size() < 16 ? 16 - head.size() : 1, ' ') + value;
}

// One search given to `ddhost list`, the item it must find and what must not appear.
struct ListCase {
    std::vector<std::string> arguments;
    std::string name;                    // listed, on a line of its own
    std::vector<std::string> lineHolds;  // its line holds these
    std::vector<std::string> notListed;  // names the words or the kind leave out
};

// Each case gets "list" put in front of its arguments, so arguments[1] in the failure message is
// the kind or the first word.
TEST(DdhostList, FindsItemsOfEachKindByAWordOfTheirNameOrLabel) {
    const std::vector<ListCase> cases{
        {{"variables", "relay"}, "manu_relay_function", {"Rel.func.", "variable: enumerated"}, {"tag", "manu_mode"}},
        {{"variables", "locking"}, "manu_alarm_enable_code", {"Security locking", "unsigned integer"}, {"tag"}},
        {{"variables", "zugriff", "--lang", "de"}, "manu_alarm_enable_code", {"Zugriffssperre"}, {}},
        {{"variables", "meas_value_main"}, "manu_meas_value_main", {"float"}, {}},
        {{"commands", "dynamic"},
         "read_dynamic_variables_and_pv_current",
         {"command 3, read, 1 transaction"},
         {"read_unique_identifier"}},
        {{"menus", "limits"}, "menu_pv_ranges", {"Limits", "menu of "}, {}},
        {{"menus", "grenzwerte", "--lang", "de"}, "menu_pv_ranges", {"Grenzwerte"}, {}},
        {{"methods", "protect", "code"}, "meth_access_device", {"Write protect code", "method"}, {}},
        {{"arrays", "dynamic"}, "dynamic_variables", {"item array of "}, {"meas_var"}},
        {{"collections"}, "meas_var", {"collection of "}, {"dynamic_variables"}},
        {{"relations", "reset"}, "refresh_after_reset", {"refresh relation: 1 trigger, 1 read again"}, {}},
        {{"relations", "units_meas"}, "units_meas_value", {"unit relation: the unit in meas_value_units"}, {}},
        {{"RELAY"}, "manu_relay_function", {"variable"}, {"tag"}},
    };
    for (const auto& listed : cases) {
        auto arguments = listed.arguments;
        arguments.insert(arguments.begin(), "list");
        const auto outcome = support::runDdhost(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // The trailing space keeps a longer name that begins with listed.name from counting as a
        // match.
        const auto line = lineStarting(outcome.out, listed.name + " ");
        ASSERT_FALSE(line.empty()) << listed.name << " not in\n" << outcome.out;
        for (const auto& part : listed.lineHolds) {
            EXPECT_TRUE(holds(line, part)) << part << " not in: " << line;
        }
        for (const auto& name : listed.notListed) {
            EXPECT_TRUE(lineStarting(outcome.out, name + " ").empty()) << name << " listed for " << arguments[1];
        }
    }
}

// With no relays, the relay function must not be listed at all; with two relays and the unlock
// code, it is listed as read/write.
TEST(DdhostList, UnderValuesListsOnlyValidItemsWithTheirHandling) {
    const support::ScratchDirectory files;
    const auto codes = core::accessCodes();
    const auto withoutRelays = files.write("none.json", R"({"manu_relay_number": 0})");
    const auto withRelays =
        files.write("two.json", json{{"manu_relay_number", 2}, {"manu_alarm_enable_code", codes.unlock}}.dump());

    const auto none = support::runDdhost({"list", "variables", "relay", "--values", withoutRelays});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_TRUE(lineStarting(none.out, "manu_relay_function ").empty()) << none.out;

    // The --json form gives an "items" array whose objects carry name, handling, label and kind.
    const auto two = support::runDdhost({"list", "variables", "relay", "--values", withRelays, "--json"});
    ASSERT_EQ(two.status, 0) << two.err;
    const auto items = json::parse(two.out)["items"];
    const auto function = std::find_if(items.begin(), items.end(),
                                       [](const json& item) { return item["name"] == "manu_relay_function"; });
    ASSERT_NE(function, items.end()) << two.out;
    EXPECT_EQ((*function)["handling"], "read/write");
    EXPECT_EQ((*function)["label"], "Rel.func.");
    EXPECT_EQ((*function)["kind"], "variable");
}

// An empty result is not an error, so the status is 0 with one notice line; an unknown language is
// a usage error with status 2.
TEST(DdhostList, SaysWhenNothingMatchesAndRefusesAnUnknownLanguage) {
    const auto nothing = support::runDdhost({"list", "menus", "no-such-word"});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "nothing matches \"no-such-word\"\n");
    EXPECT_EQ(support::runDdhost({"list", "--lang", "xx"}).status, 2);
}

// Entries after the first are checked without field(), since only the first one follows the
// "Entries:" title.
TEST(DdhostShow, AVariableInTwoLanguagesWithItsCommandsAndMethods) {
    const auto english = support::runDdhost({"show", "manu_relay_function"});
    ASSERT_EQ(english.status, 0) << english.err;
    for (const auto& part :
         std::vector<std::string>{"manu_relay_function (variable): Rel.func.\n", field("Type", "enumerated, size 1\n"),
                                  field("Entries", "1  LC PV\n"), "3  PID\n", "4  Timer\n", field("Default", "10\n"),
                                  field("After edit", "send_manu_relay_function"), field("Read by", "command 144 "),
                                  field("Written by", "command 145 ")}) {
        EXPECT_TRUE(holds(english.out, part)) << part << " not in\n" << english.out;
    }
    const auto german = support::runDdhost({"show", "manu_relay_function", "--lang", "de"});
    ASSERT_EQ(german.status, 0) << german.err;
    for (const auto* part : {"manu_relay_function (variable): Rel.funktion\n", "3  PID-Regler\n", "4  Timer\n"}) {
        EXPECT_TRUE(holds(german.out, part)) << part << " not in\n" << german.out;
    }
}

// Two relays with relay 2 selected and cleaning enabled must offer entry 5 "Clean" and be valid;
// with relay 1 selected and no cleaning, neither entry 5 label may appear, and the value 3 is
// shown with its label.
TEST(DdhostShow, EntriesAreThoseValidUnderTheValues) {
    const support::ScratchDirectory files;
    const auto clean = files.write("clean.json", R"({"manu_relay_number": 2, "manu_relay_select_relay": 2,
                                                    "manu_cleaning_function_enabled": 1})");
    const auto plain = files.write(
        "plain.json", R"({"manu_relay_number": 2, "manu_relay_select_relay": 1, "manu_relay_function": 3})");
    const auto withClean = support::runDdhost({"show", "manu_relay_function", "--values", clean});
    ASSERT_EQ(withClean.status, 0) << withClean.err;
    EXPECT_TRUE(holds(withClean.out, "5  Clean\n")) << withClean.out;
    EXPECT_TRUE(holds(withClean.out, field("Valid", "yes\n"))) << withClean.out;
    const auto withoutClean = support::runDdhost({"show", "manu_relay_function", "--values", plain});
    ASSERT_EQ(withoutClean.status, 0) << withoutClean.err;
    EXPECT_FALSE(holds(withoutClean.out, "5  Clean") || holds(withoutClean.out, "5  Neutral.")) << withoutClean.out;
    EXPECT_TRUE(holds(withoutClean.out, field("Value", "3 (PID)\n"))) << withoutClean.out;
}

TEST(DdhostShow, ExplainsWhyAVariableIsReadOnly) {
    const support::ScratchDirectory files;
    const auto codes = core::accessCodes();
    struct Case {
        std::string variable;
        std::int32_t code;
        std::string handling;
    };
    // Each case writes the relay count and an access code, then checks both the text line and the
    // JSON field for the expected handling.
    for (const auto& [variable, code, handling] : std::vector<Case>{
             {"manu_relay_function", codes.lock, "read-only: the device is locked"},
             {"manu_alarm_enable_code", codes.lock, "read-only: the device is locked"},
             {"manu_relay_function", 0, "read-only: the access code has not been entered"},
             {"manu_relay_function", codes.unlock, "read/write"},
             {"device_status", codes.unlock, "read-only"},
         }) {
        // The same file name is used each time, and the write truncates it, so only the current
        // case's values are read.
        const auto values =
            files.write("values.json", json{{"manu_relay_number", 2}, {"manu_alarm_enable_code", code}}.dump());
        const auto shown = support::runDdhost({"show", variable, "--values", values});
        ASSERT_EQ(shown.status, 0) << shown.err;
        // field("Handling", "") is the padded title alone, and the expected handling text follows
        // it.
        EXPECT_EQ(lineStarting(shown.out, "  Handling:"), field("Handling", "") + handling) << variable << " " << code;
        const auto document = json::parse(support::runDdhost({"show", variable, "--values", values, "--json"}).out);
        const auto& item = document["items"][0];
        // "read-only: " is 11 characters, so read_only_because must hold only the reason, such as
        // "the device is locked"; plain "read-only", as for device_status, gives no reason and
        // must leave the key out.
        if (handling.rfind("read-only: ", 0) == 0) {
            EXPECT_EQ(item["read_only_because"], handling.substr(11));
        } else {
            EXPECT_FALSE(item.contains("read_only_because"));
        }
    }
}

TEST(DdhostShow, ItemsOfEveryOtherKind) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"read_dynamic_variables_and_pv_current",
         {"(command)", field("Number", "3\n"), field("Operation", "read\n"), "manu_meas_value_main",
          field("Responses", "0  ")}},
        {"menu_pv_ranges", {"menu_pv_ranges (menu): Limits\n", field("Entries", "variable ")}},
        {"meth_access_device", {"meth_access_device (method): Write protect code\n", field("Offered", "")}},
        {"dynamic_variables", {"(item array)", field("Elements", "1  collection meas_var")}},
        {"meas_var", {"meas_var (collection)", field("Members", ""), "variable meas_value_units"}},
        {"refresh_after_reset",
         {"(refresh relation)", field("After a write", "manu_reset_device\n"),
          field("Read again", "manu_alarm_enable_code\n")}},
        {"units_meas_value", {"(unit relation)", field("Unit in", "meas_value_units\n"), "manu_meas_value_main"}},
    };
    // Each part only has to occur somewhere in the output; order and position are not checked.
    for (const auto& [name, parts] : cases) {
        const auto shown = support::runDdhost({"show", name});
        ASSERT_EQ(shown.status, 0) << shown.err;
        for (const auto& part : parts) {
            EXPECT_TRUE(holds(shown.out, part)) << part << " not in\n" << shown.out;
        }
    }
}

// A misspelt name and a partial one both fail with status 2 and a suggestion; a name close to
// nothing gets only the hint.
TEST(DdhostShow, TakesANameAsTypedAndSuggestsTheClosestOnAMiss) {
    const auto typo = support::runDdhost({"show", "manu_relay_fuction"});
    EXPECT_EQ(typo.status, 2);
    const std::string hint = " (ddhost list WORD finds items by a word of their name or label)\n";
    EXPECT_EQ(typo.err, "ddhost: unknown item: manu_relay_fuction; did you mean manu_relay_function?" + hint);
    const auto part = support::runDdhost({"show", "relay_PID_K"});
    EXPECT_EQ(part.status, 2);
    EXPECT_TRUE(holds(part.err, "did you mean manu_relay_PID_Kp")) << part.err;
    const auto nothing = support::runDdhost({"show", "qqqqqqqqqqqq"});
    EXPECT_EQ(nothing.err, "ddhost: unknown item: qqqqqqqqqqqq" + hint);
    // A name in another case, or a label in any language, shows the item it names.
    for (const auto* typed : {"MANU_RELAY_FUNCTION", "Verdrahtung"}) {
        const auto found = support::runDdhost({"show", typed});
        EXPECT_EQ(found.status, 0) << found.err;
        EXPECT_TRUE(holds(found.out, typed == std::string("Verdrahtung") ? "manu_connect_type (variable)"
                                                                         : "manu_relay_function (variable)"))
            << found.out;
    }
}

// What a new user types first: a kind misspelt, a word where a name belongs.
TEST(DdhostList, GuidesAUserWhoseWordsFindNothing) {
    // "vars" is not a kind, so it is read as a search word, nothing matches, and the status stays
    // 0 with a second line naming the kinds.
    const auto misspelt = support::runDdhost({"list", "vars", "relay"});
    EXPECT_EQ(misspelt.status, 0) << misspelt.err;
    EXPECT_EQ(misspelt.out,
              "nothing matches \"vars relay\"\n"
              "every word must occur in a name or label; a kind, if any, comes first: variables, commands, menus, "
              "methods, arrays, collections, relations\n");
    // "relay" names no item but starts many; the suggestion is cut short with " more?" before the
    // hint.
    const auto word = support::runDdhost({"show", "relay"});
    EXPECT_EQ(word.status, 2);
    EXPECT_TRUE(holds(word.err, "; did you mean manu_relay_")) << word.err;
    EXPECT_TRUE(holds(word.err, " more? (ddhost list WORD finds items by a word of their name or label)\n"))
        << word.err;
}

// ---- under a device's values ---------------------------------------------------

// The simulator keeps one output: it refuses to give output 2's settings ("Option not available").
TEST(DdhostShowDevice, ShowsTheDevicesValueAndSaysWhatItRefuses) {
    const std::string refused = "the device refused command 144 (transaction 289): Option not available";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"manu_mode", {field("Value", "0 (pH)\n"), field("Handling", "read/write\n")}},
        {"meas_upper_range_value", {field("Unit", "pH (set by meas_value_units)\n"), field("Value", "14.00\n")}},
        {"manu_alarm_enable_code", {field("Value", "****\n")}},
        {"manu_output2_select_unit", {field("Value", "not read: " + refused + "\n")}},
    };
    for (const auto& [name, parts] : cases) {
        const auto shown = support::runDdhost({"show", name, "--device", "sim"});
        ASSERT_EQ(shown.status, 0) << name << ": " << shown.err;
        for (const auto& part : parts) {
            EXPECT_TRUE(holds(shown.out, part)) << part << " not in\n" << shown.out;
        }
        // In every case, the unlock code's digits followed by a line end must not appear; the
        // access code is printed as "****".
        EXPECT_FALSE(holds(shown.out, std::to_string(core::accessCodes().unlock) + "\n")) << shown.out;
    }
    const auto document = json::parse(
        support::runDdhost({"show", "manu_output2_select_unit", "--device", "sim", "--json"}).out)["items"][0];
    EXPECT_EQ(document["not_read"], refused);
    // A value that was not read has a null value_text and its reason under not_read.
    EXPECT_EQ(document["value_text"], nullptr);
}

// show describes only what it prints, so the device is asked only for what those items' conditions read:
// not for the whole description's values.
TEST(DdhostShowDevice, AsksTheDeviceOnlyForWhatTheShownItemsNeed) {
    // The trace goes to stderr; only the frames sent to the device ("-> ") are kept, each cut to
    // begin at "cmd", as "cmd 13 bc 0".
    const auto requests = [](const std::vector<std::string>& arguments) {
        const auto traced = support::runDdhost(arguments);
        EXPECT_EQ(traced.status, 0) << traced.err;
        std::vector<std::string> sent;
        for (const auto& frame : support::traceOf(traced.err).frames) {
            if (frame.starts_with("-> ")) {
                sent.push_back(frame.substr(frame.find(" cmd ") + 1));
            }
        }
        return sent;
    };
    // A command's description reads no value; a variable's reads the lock for its handling, then its value.
    EXPECT_EQ(requests({"show", "read_tag_descriptor_date", "--device", "sim", "--trace"}),
              std::vector<std::string>{"cmd 0 bc 0"});
    const auto tag = requests({"show", "tag", "--device", "sim", "--trace"});
    ASSERT_GE(tag.size(), 3U);
    EXPECT_EQ(tag.front(), "cmd 0 bc 0");
    EXPECT_EQ(tag[1], "cmd 144 bc 1 | 89") << "the access code";
    EXPECT_EQ(tag.back(), "cmd 13 bc 0") << "the tag itself";
    // What is left is what the menus that hold the tag depend on: a few, not the 25 of the whole description.
    EXPECT_LE(tag.size(), 6U) << testing::PrintToString(tag);
    // list finds items by word without the device, then asks it only for what the found ones need.
    const auto relay = requests({"list", "variables", "relay", "--device", "sim", "--trace"});
    const auto every = requests({"list", "variables", "--device", "sim", "--trace"});
    // Fewer requests for the relay variables than for all variables shows that only the found
    // items' needs are read.
    EXPECT_LT(relay.size(), every.size()) << testing::PrintToString(relay);
}

TEST(DdhostListDevice, ListsWhatIsValidOnTheDeviceAndNamesWhatItDidNotGive) {
    const auto listed = support::runDdhost({"list", "variables", "output", "--device", "sim"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // A variable on the output word is listed with its handling, and the output this device does
    // not have is named in the not-read section.
    EXPECT_TRUE(holds(lineStarting(listed.out, "manu_output_select_output "), "read/write")) << listed.out;
    EXPECT_TRUE(holds(listed.out,
                      "\nnot read from the device (what depends on them is shown as without a value):\n"
                      "  manu_output2_select_unit: the device refused command 144 (transaction 289): "
                      "Option not available\n"))
        << listed.out;
    // In JSON, not_read maps each unread variable to its reason, and the variable valid only with
    // two outputs is absent from the items.
    const auto document = json::parse(support::runDdhost({"list", "variables", "--device", "sim", "--json"}).out);
    EXPECT_EQ(document["not_read"], json({{"manu_output2_select_unit",
                                           "the device refused command 144 (transaction "
                                           "289): Option not available"}}));
    for (const auto& item : document["items"]) {
        EXPECT_NE(item["name"], "manu_output2_select_unit") << "not valid on a device with one output";
    }
}

TEST(DdhostShowDevice, ALockedDeviceSaysWhyAVariableIsReadOnly) {
    const support::ScratchDirectory files;
    const auto state = files / "device.json";
    // The device state of format 1 starts the simulator locked. The temporary stream closes at the
    // end of the statement, so the file is complete before ddhost reads it through "sim:" plus its
    // path.
    std::ofstream(state) << json{
        {"format", 1},
        {"values", {{"manu_alarm_enable_code", core::accessCodes().lock}}},
        {"selections",
         json::object()}}.dump();
    const auto shown = support::runDdhost({"show", "manu_relay_function", "--device", "sim:" + state.string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(lineStarting(shown.out, "  Handling:"), field("Handling", "read-only: the device is locked"));
    // The lock code's digits must not appear; the access code is never printed.
    EXPECT_FALSE(holds(shown.out, std::to_string(core::accessCodes().lock))) << shown.out;
}

// A device of another make gives what universal commands carry; the rest stays unread, and nothing fails.
TEST(DdhostShowDevice, AForeignDeviceGivesWhatUniversalCommandsCarry) {
    // Port 0 lets the system choose; the URL takes the port from the first line, after its last
    // colon up to the next space.
    const auto served =
        support::startDdhostServe({"--listen", "127.0.0.1:0", "--manufacturer-id", "0x11", "--device-type", "34"});
    ASSERT_GT(served.pid, 0);
    const auto& line = served.firstLine;
    const auto start = line.rfind(':') + 1;
    const auto url = "hart-ip://127.0.0.1:" + line.substr(start, line.find(' ', start) - start);
    const auto tag = support::runDdhost({"show", "tag", "--device", url});
    const auto relay = support::runDdhost({"show", "manu_relay_function", "--device", url, "--json"});
    const auto listed = support::runDdhost({"list", "variables", "relay", "--device", url});
    // The server is stopped and reaped before any assertion, so an early return from a failed
    // ASSERT cannot leave it running.
    kill(served.pid, SIGTERM);
    waitpid(served.pid, nullptr, 0);

    ASSERT_EQ(tag.status, 0) << line << "\n" << tag.err;
    EXPECT_TRUE(holds(tag.out, field("Value", "\"PH-SIM\"\n"))) << tag.out;
    ASSERT_EQ(relay.status, 0) << relay.err;
    const auto item = json::parse(relay.out)["items"][0];
    // The device type given as 34 appears as 0x22 in the message.
    EXPECT_EQ(item["not_read"],
              "the device (manufacturer 0x11, device type 0x22, device id 0x0A13EC) is not the one "
              "this description is for, and no universal command carries it");
    EXPECT_EQ(item["read_only_because"], "the device did not give its access code");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(holds(listed.out, "\nnot read from the device")) << listed.out;
}

// Giving both --values and --device is a usage error with status 2; a serial path that does not
// exist fails with status 1 and the exact message on stderr.
TEST(DdhostShowDevice, TheDeviceAndValuesExcludeEachOtherAndAnUnreachableDeviceFails) {
    const support::ScratchDirectory files;
    const auto values = files.write("values.json", "{}");
    const auto both = support::runDdhost({"show", "tag", "--values", values, "--device", "sim"});
    EXPECT_EQ(both.status, 2);
    EXPECT_TRUE(holds(both.err, "excludes")) << both.err;
    const auto unreachable =
        support::runDdhost({"list", "variables", "--device", "serial:/nonexistent/ttyHART", "--timeout", "100"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.err, "ddhost: cannot connect to serial:/nonexistent/ttyHART: no such file or directory\n");
}

}  // namespace
