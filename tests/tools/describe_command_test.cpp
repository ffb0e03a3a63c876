/*
 * Runs `ddhost describe` as a separate process and checks the format 1 JSON document, the text
 * summary, and the status 2 refusals of bad --set and --values input. A further test checks that a
 * missing --component is reported with status 1. The registered list is compared with
 * variables::variableNames, so its leading order must follow the registry's. The bad-input cases
 * are written to scratch files, and each file path is then part of the expected message.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ddhost.hpp"
#include "support/scratch.hpp"
#include "variables/registry.hpp"

namespace {

using support::runDdhost;

TEST(DescribeCommand, PrintsTheFormatOneDocument) {
    const auto outcome = runDdhost({"describe", "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto document = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(document["format"], 1);
    const auto& identity = document["identity"];
    // Each identity key must be present, whatever its value.
    for (const char* key :
         {"manufacturer_name", "device_name", "device_description", "external_help_file", "server_name", "server_path",
          "local_version", "std_menu_entries", "ext_menu_entries", "manufacturer_icon", "device_icon"}) {
        EXPECT_TRUE(identity.contains(key)) << key;
    }
    // The leading space is part of the expected version text.
    EXPECT_EQ(identity["local_version"], " 1.4.188.39");
    // Menu entries are keyed by index as text: entry 0 is null and entry 7 is an empty string, and
    // the two are told apart.
    EXPECT_TRUE(identity["std_menu_entries"]["0"].is_null());
    EXPECT_EQ(identity["std_menu_entries"]["7"], "");
    EXPECT_EQ(identity["device_icon"]["width"], 48);

    const auto names = variables::variableNames();
    const auto& registered = document["registered"];
    ASSERT_GE(registered.size(), names.size());
    // The first names.size() registered entries must be the registry's variables in registry
    // order, each of kind 0. Entries after them are not checked.
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(registered[i]["name"], std::string(names[i]));
        EXPECT_EQ(registered[i]["kind"], 0);
    }
    // "variables" holds exactly one entry per registry name.
    EXPECT_EQ(document["variables"].size(), names.size());
    // Each of these sections must be an array, even when empty.
    for (const char* kind : {"command_list", "relation_list", "commands", "arrays", "collections", "menus", "methods",
                             "relations", "reports"}) {
        EXPECT_TRUE(document[kind].is_array()) << kind;
    }
}

TEST(DescribeCommand, SummaryNamesTheDeviceAndCounts) {
    const auto outcome = runDdhost({"describe"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The summary contains the device's identification line and the count of 207 variables.
    EXPECT_NE(outcome.out.find("Dururodi M PH / ZUZ 2x3 / V2.50"), std::string::npos);
    EXPECT_NE(outcome.out.find("variables: 207"), std::string::npos) << outcome.out;
}

TEST(DescribeCommand, BadInputIsAClearErrorWithStatusTwo) {
    const support::ScratchDirectory files;
    // write returns the path as text, used both as the argument and as the start of the expected
    // error.
    const auto notObject = files.write("values_not_object.json", "[1, 2]");
    const auto broken = files.write("values_broken.json", "{\"manu_mode\": ");
    const auto unknown = files.write("values_unknown.json", R"({"manu_mode": 1, "no_such_variable": 3})");
    // 18446744073709551615 is the largest unsigned 64-bit value. It parses as JSON but lies
    // outside manu_mode's 0 to 255. In contrast, 1e400 in the next file overflows during parsing
    // itself.
    const auto tooLarge = files.write("too_large.json", R"({"manu_mode": 18446744073709551615})");
    const auto overflow = files.write("overflow.json", R"({"manu_mode": 1e400})");
    // `{"manu_mode": 1}` is 16 characters long, so the NUL byte sits at offset 16, as the expected
    // message states.
    const auto afterNul =
        files.write("after_nul.json", std::string(R"({"manu_mode": 1})") + '\0' + R"({"manu_mode": 300})");
    const auto trailing = files.write("trailing.json", R"({"manu_mode": 1} {"manu_mode": 2})");
    // 5000 nested arrays exceed the 100-level limit named in the message.
    const auto deep =
        files.write("deep.json", "{\"manu_mode\": " + std::string(5000, '[') + std::string(5000, ']') + "}");
    const auto hiddenName = files.write("hidden_name.json", R"({"manu_mode\u0000x": 1})");
    const auto folder = files.path().string();
    const auto missing = "/nonexistent/values.json";

    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--set", "no_such_variable=1"}, "--set: unknown variable: no_such_variable"},
        {{"--set", "=1"}, "--set takes NAME=VALUE, not =1"},
        {{"--set", "manu_mode"}, "--set takes NAME=VALUE, not manu_mode"},
        {{"--set", "manu_mode=1.5"},
         "--set: value of manu_mode must be one of 0 (pH), 1 (ORP mV), 2 (ORP %), not \"1.5\""},
        {{"--set", "manu_mode=1e400"},
         "--set: value of manu_mode must be one of 0 (pH), 1 (ORP mV), 2 (ORP %), not \"1e400\""},
        {{"--values", notObject}, notObject + " must hold a JSON object of variable values"},
        {{"--values", broken}, broken + " is not valid JSON: "},
        {{"--values", unknown}, unknown + ": unknown variable: no_such_variable"},
        {{"--values", tooLarge},
         tooLarge + ": value of manu_mode must be an integer from 0 to 255, not 18446744073709551615"},
        {{"--values", overflow}, overflow + " is not valid JSON: number overflow parsing '1e400'"},
        {{"--values", afterNul}, afterNul + " is not valid JSON: a NUL byte at offset 16"},
        {{"--values", trailing}, trailing + " is not valid JSON: "},
        {{"--values", deep}, deep + " is not valid JSON: arrays and objects nest deeper than 100 levels"},
        {{"--values", hiddenName}, hiddenName + ": unknown variable: \"manu_mode\\u0000x\""},
        {{"--values", missing}, std::string("cannot read ") + missing + ": No such file or directory"},
        {{"--values", folder}, "cannot read " + folder + ": it is a directory"},
        {{"--values", "/dev/zero"}, "cannot read /dev/zero: it is larger than 16 MiB"},
        {{"--values", ""}, "cannot read \"\": an empty path names no file"},
    };
    // Each case is appended to `describe --json` and must fail with status 2 and print nothing on
    // stdout.
    for (const auto& test : cases) {
        std::vector<std::string> arguments{"describe", "--json"};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto outcome = runDdhost(arguments);
        EXPECT_EQ(outcome.status, 2);
        // rfind with position 0 is a prefix test: stderr must begin with "ddhost: " plus the
        // expected text. For the broken and trailing files only the prefix is fixed.
        EXPECT_EQ(outcome.err.rfind("ddhost: " + test.error, 0), 0U) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(DescribeCommand, AValueSetOnTheLineWinsOverTheFileAndIsReadByTheVariablesType) {
    const support::ScratchDirectory files;
    // The file's manu_mode of 300 lies outside 0 to 255, so status 0 depends on --set manu_mode=1
    // replacing it. tag=5 has to be taken as text, the type of tag.
    const auto values = files.write("values.json", R"({"manu_mode": 300, "tag": "PH-1"})");
    const auto outcome =
        runDdhost({"describe", "--values", values, "--set", "manu_mode=1", "--set", "tag=5", "--json"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST(DescribeCommand, MissingComponentIsReported) {
    // --component comes before the subcommand. A component that cannot be found gives status 1,
    // not the usage status 2, and the message names the path.
    const auto outcome = runDdhost({"--component", "/nonexistent/VEREVI_D52046337.so", "info"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("/nonexistent/VEREVI_D52046337.so"), std::string::npos) << outcome.err;
}

}  // namespace
