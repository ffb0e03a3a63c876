// The description dump shows every array, collection, relation and menu for
// any current values, with the conditional menu entries following the values.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ddhost.hpp"

namespace {

// Runs the host's describe command in JSON mode with the given settings appended. A nonzero exit
// records a failure showing stderr but still parses the output. Parsing without exceptions turns
// bad output into a discarded value, which the is_object assertion then rejects.
nlohmann::json describe(const std::vector<std::string>& settings) {
    std::vector<std::string> arguments{"describe", "--json"};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    const auto outcome = support::runDdhost(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return nlohmann::json::parse(outcome.out, nullptr, false);
}

// Returns the first entry whose "name" matches. On a miss it records a failure and returns a
// static null value, so the returned reference stays valid.
const nlohmann::json& named(const nlohmann::json& list, const std::string& name) {
    for (const auto& entry : list) {
        if (entry["name"] == name) {
            return entry;
        }
    }
    static const nlohmann::json none;
    ADD_FAILURE() << "no " << name;
    return none;
}

TEST(DescribeDump, ListsEveryArrayCollectionRelationAndMenuForAnyValues) {
    struct Case {
        std::vector<std::string> settings;
        std::size_t matrixEntries;
        std::size_t uploadEntries;
    };
    // Empty settings give 6 matrix and 145 upload entries. Turning current input on adds 7 upload
    // entries (145 to 152). A nonzero relay count alone adds one matrix entry (6 to 7).
    const Case cases[] = {
        {{}, 6, 145},
        {{"--set", "current_input_enabled=1", "--set", "manu_s_version_enabled=1", "--set", "manu_relay_number=4"},
         9,
         152},
        {{"--set", "current_input_enabled=0", "--set", "manu_relay_number=1"}, 7, 145},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.settings));
        const auto document = describe(c.settings);
        ASSERT_TRUE(document.is_object());
        // These totals stay the same in every case; only the conditional menu entries follow the
        // settings.
        EXPECT_EQ(document["arrays"].size(), 22U);
        EXPECT_EQ(document["collections"].size(), 3U);
        EXPECT_EQ(document["menus"].size(), 37U);
        EXPECT_EQ(document["relations"].size(), 25U);
        EXPECT_EQ(document["relation_list"].size(), 25U);
        EXPECT_EQ(named(document["arrays"], "variable_array_main")["elements"].size(), 60U);
        EXPECT_EQ(named(document["collections"], "meas_var")["members"].size(), 15U);
        EXPECT_EQ(named(document["relations"], "refresh_main")["refresh"].size(), 231U);
        EXPECT_EQ(named(document["menus"], "matrix_menu")["items"].size(), c.matrixEntries);
        EXPECT_EQ(named(document["menus"], "DTMUploadDownloadMenu")["items"].size(), c.uploadEntries);
        EXPECT_EQ(named(document["menus"], "hot_key")["items"][2]["ref"]["name"], "manu_meas_value_temperature");
        // An empty report list means every reference in the dump resolved.
        EXPECT_TRUE(document["reports"].empty()) << document["reports"];
    }
}

}  // namespace
