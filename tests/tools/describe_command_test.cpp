#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/paths.hpp"
#include "variables/registry.hpp"

namespace {

struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr together
};

Outcome ddhost(const std::string& arguments) {
    const std::string command = std::string(support::ddhostPath) + " " + arguments + " 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    std::array<char, 4096> buffer{};
    std::size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        outcome.output.append(buffer.data(), read);
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(DescribeCommand, PrintsTheFormatOneDocument) {
    const auto outcome = ddhost("describe --json");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const auto document = nlohmann::json::parse(outcome.output);
    EXPECT_EQ(document["format"], 1);
    const auto& identity = document["identity"];
    for (const char* key :
         {"manufacturer_name", "device_name", "device_description", "external_help_file", "server_name", "server_path",
          "local_version", "std_menu_entries", "ext_menu_entries", "manufacturer_icon", "device_icon"}) {
        EXPECT_TRUE(identity.contains(key)) << key;
    }
    EXPECT_EQ(identity["local_version"], " 1.4.188.39");
    EXPECT_TRUE(identity["std_menu_entries"]["0"].is_null());
    EXPECT_EQ(identity["std_menu_entries"]["7"], "");
    EXPECT_EQ(identity["device_icon"]["width"], 48);

    const auto names = variables::variableNames();
    const auto& registered = document["registered"];
    ASSERT_GE(registered.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(registered[i]["name"], std::string(names[i]));
        EXPECT_EQ(registered[i]["kind"], 0);
    }
    EXPECT_EQ(document["variables"].size(), names.size());
    for (const char* kind : {"command_list", "relation_list", "commands", "arrays", "collections", "menus", "methods",
                             "relations", "reports"}) {
        EXPECT_TRUE(document[kind].is_array()) << kind;
    }
}

TEST(DescribeCommand, SummaryNamesTheDeviceAndCounts) {
    const auto outcome = ddhost("describe");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Dururodi M PH / ZUZ 2x3 / V2.50"), std::string::npos);
    EXPECT_NE(outcome.output.find("variables: 207"), std::string::npos) << outcome.output;
}

TEST(DescribeCommand, BadInputIsAClearErrorWithStatusTwo) {
    const std::string valuesFile = testing::TempDir() + "values_not_object.json";
    std::ofstream(valuesFile) << "[1, 2]";
    const std::string brokenFile = testing::TempDir() + "values_broken.json";
    std::ofstream(brokenFile) << "{\"manu_mode\": ";
    const std::string unknownFile = testing::TempDir() + "values_unknown.json";
    std::ofstream(unknownFile) << R"({"manu_mode": 1, "no_such_variable": 3})";

    const std::vector<std::pair<std::string, std::string>> cases{
        {"describe --json --set no_such_variable=1", "no_such_variable"},
        {"describe --json --set =1", "NAME=VALUE"},
        {"describe --json --set manu_mode", "NAME=VALUE"},
        {"describe --json --values " + valuesFile, "JSON object"},
        {"describe --json --values " + brokenFile, "not valid JSON"},
        {"describe --json --values " + unknownFile, "no_such_variable"},
        {"describe --json --values /nonexistent/values.json", "/nonexistent/values.json"},
        {"describe --json --set tag=5", "value of tag must be a text"},
        {"describe --json --set manu_mode=1.5", "value of manu_mode must be an integer"},
        {"describe --json --set manu_mode=PH", "value of manu_mode must be a number"},
    };
    for (const auto& [arguments, named] : cases) {
        const auto outcome = ddhost(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(named), std::string::npos) << arguments << "\n" << outcome.output;
    }
}

TEST(DescribeCommand, MissingComponentIsReported) {
    const auto outcome = ddhost("--component /nonexistent/VEREVI_D52046337.so info");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.output.find("/nonexistent/VEREVI_D52046337.so"), std::string::npos) << outcome.output;
}

}  // namespace
