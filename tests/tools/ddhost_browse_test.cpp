// `ddhost list` and `ddhost show` against the description: items of each
// kind, two languages, and what current values change.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "core/access_codes.hpp"
#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

// The line that starts with `start`; "" when there is none.
std::string lineStarting(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return {};
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct ListCase {
    std::vector<std::string> arguments;
    std::string name;                    // listed, on a line of its own
    std::vector<std::string> lineHolds;  // its line holds these
    std::vector<std::string> notListed;  // names the words or the kind leave out
};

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
        {{"relations", "reset"}, "refresh_after_reset", {"refresh relation: 1 triggers, 1 read again"}, {}},
        {{"relations", "units_meas"}, "units_meas_value", {"unit relation: the unit in meas_value_units"}, {}},
        {{"RELAY"}, "manu_relay_function", {"variable"}, {"tag"}},
    };
    for (const auto& listed : cases) {
        auto arguments = listed.arguments;
        arguments.insert(arguments.begin(), "list");
        const auto outcome = support::runDdhost(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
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

TEST(DdhostList, UnderValuesListsOnlyValidItemsWithTheirHandling) {
    const support::ScratchDirectory files;
    const auto codes = core::accessCodes();
    const auto withoutRelays = files.write("none.json", R"({"manu_relay_number": 0})");
    const auto withRelays =
        files.write("two.json", json{{"manu_relay_number", 2}, {"manu_alarm_enable_code", codes.unlock}}.dump());

    const auto none = support::runDdhost({"list", "variables", "relay", "--values", withoutRelays});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_TRUE(lineStarting(none.out, "manu_relay_function ").empty()) << none.out;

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

TEST(DdhostList, SaysWhenNothingMatchesAndRefusesAnUnknownLanguage) {
    const auto nothing = support::runDdhost({"list", "menus", "no-such-word"});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "nothing matches \"no-such-word\"\n");
    EXPECT_EQ(support::runDdhost({"list", "--lang", "xx"}).status, 2);
}

TEST(DdhostShow, AVariableInTwoLanguagesWithItsCommandsAndMethods) {
    const auto english = support::runDdhost({"show", "manu_relay_function"});
    ASSERT_EQ(english.status, 0) << english.err;
    for (const auto* part : {"manu_relay_function (variable): Rel.func.\n", "  Type:          enumerated, size 1\n",
                             "  Entries:       1  LC PV\n", "3  PID\n", "4  Timer\n", "  Default:       10\n",
                             "  After edit:    send_manu_relay_function", "  Read by:       command 144 ",
                             "  Written by:    command 145 "}) {
        EXPECT_TRUE(holds(english.out, part)) << part << " not in\n" << english.out;
    }
    const auto german = support::runDdhost({"show", "manu_relay_function", "--lang", "de"});
    ASSERT_EQ(german.status, 0) << german.err;
    for (const auto* part : {"manu_relay_function (variable): Rel.funktion\n", "3  PID-Regler\n", "4  Timer\n"}) {
        EXPECT_TRUE(holds(german.out, part)) << part << " not in\n" << german.out;
    }
}

TEST(DdhostShow, EntriesAreThoseValidUnderTheValues) {
    const support::ScratchDirectory files;
    const auto clean = files.write("clean.json", R"({"manu_relay_number": 2, "manu_relay_select_relay": 2,
                                                    "manu_cleaning_function_enabled": 1})");
    const auto plain = files.write("plain.json", R"({"manu_relay_number": 2, "manu_relay_select_relay": 1})");
    const auto withClean = support::runDdhost({"show", "manu_relay_function", "--values", clean});
    ASSERT_EQ(withClean.status, 0) << withClean.err;
    EXPECT_TRUE(holds(withClean.out, "5  Clean\n")) << withClean.out;
    EXPECT_TRUE(holds(withClean.out, "  Valid:         yes\n")) << withClean.out;
    const auto withoutClean = support::runDdhost({"show", "manu_relay_function", "--values", plain});
    ASSERT_EQ(withoutClean.status, 0) << withoutClean.err;
    EXPECT_FALSE(holds(withoutClean.out, "5  ")) << withoutClean.out;
    EXPECT_TRUE(holds(withoutClean.out, "  Value:         ")) << "values given, the value shows";
}

TEST(DdhostShow, ExplainsWhyAVariableIsReadOnly) {
    const support::ScratchDirectory files;
    const auto codes = core::accessCodes();
    struct Case {
        std::string variable;
        std::int32_t code;
        std::string handling;
    };
    for (const auto& [variable, code, handling] : std::vector<Case>{
             {"manu_relay_function", codes.lock, "read-only: the device is locked"},
             {"manu_alarm_enable_code", codes.lock, "read-only: the device is locked"},
             {"manu_relay_function", 0, "read-only: the access code has not been entered"},
             {"manu_relay_function", codes.unlock, "read/write"},
             {"device_status", codes.unlock, "read-only"},
         }) {
        const auto values =
            files.write("values.json", json{{"manu_relay_number", 2}, {"manu_alarm_enable_code", code}}.dump());
        const auto shown = support::runDdhost({"show", variable, "--values", values});
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(lineStarting(shown.out, "  Handling:"), "  Handling:      " + handling) << variable << " " << code;
        EXPECT_FALSE(holds(shown.out, std::to_string(codes.lock)) && variable != "manu_alarm_enable_code")
            << "the codes are never shown";
        const auto document = json::parse(support::runDdhost({"show", variable, "--values", values, "--json"}).out);
        const auto& item = document["items"][0];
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
         {"(command)", "  Number:        3\n", "  Operation:     read\n", "manu_meas_value_main",
          "  Responses:     0  "}},
        {"menu_pv_ranges", {"menu_pv_ranges (menu): Limits\n", "  Entries:       variable "}},
        {"meth_access_device", {"meth_access_device (method): Write protect code\n", "  Offered:       "}},
        {"dynamic_variables", {"(item array)", "  Elements:      1  collection meas_var"}},
        {"meas_var", {"meas_var (collection)", "  Members:       ", "variable meas_value_units"}},
        {"refresh_after_reset",
         {"(refresh relation)", "  After a write: manu_reset_device\n", "  Read again:    manu_alarm_enable_code\n"}},
        {"units_meas_value", {"(unit relation)", "  Unit in:       meas_value_units\n", "manu_meas_value_main"}},
    };
    for (const auto& [name, parts] : cases) {
        const auto shown = support::runDdhost({"show", name});
        ASSERT_EQ(shown.status, 0) << shown.err;
        for (const auto& part : parts) {
            EXPECT_TRUE(holds(shown.out, part)) << part << " not in\n" << shown.out;
        }
    }
}

TEST(DdhostShow, AnUnknownNameSuggestsTheClosestNames) {
    const auto typo = support::runDdhost({"show", "manu_relay_fuction"});
    EXPECT_EQ(typo.status, 2);
    EXPECT_EQ(typo.err, "ddhost: unknown item: manu_relay_fuction; closest names: manu_relay_function\n");
    const auto part = support::runDdhost({"show", "relay_PID_K"});
    EXPECT_EQ(part.status, 2);
    EXPECT_TRUE(holds(part.err, "closest names: manu_relay_PID_Kp")) << part.err;
    const auto nothing = support::runDdhost({"show", "qqqqqqqqqqqq"});
    EXPECT_EQ(nothing.err,
              "ddhost: unknown item: qqqqqqqqqqqq; ddhost list WORD finds items by a word of their name or label\n");
}

}  // namespace
