// Every name an item refers to is a registered item of the kind the reference
// needs: menu entries, array elements, collection members, the variables of
// command transactions and relations, INDEX arrays and the variables' edit and
// write actions. A sweep over the description dump, for values that show the
// conditional menu entries too.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>

#include "host/items.hpp"
#include "refhost/component.hpp"
#include "refhost/describe.hpp"
#include "support/paths.hpp"

namespace {

using json = nlohmann::ordered_json;

// Maps each registered name to the set of kinds it is registered under. The same name may be
// registered with more than one kind, and a reference matches if any of them is the kind it needs.
class Registered {
public:
    explicit Registered(const json& list) {
        for (const auto& item : list) {
            // operator[] creates the set on a name's first appearance, and later entries add their
            // kinds to it.
            kinds_[item["name"].get<std::string>()].insert(item["kind"].get<std::int32_t>());
        }
    }

    // Checks that `name`, referred to from `where`, is registered with `kind`.
    void expect(const json& name, std::int32_t kind, const std::string& where) const {
        // An ASSERT inside a void helper returns only from this call, so a name that is not a
        // string stops this one check while the sweep goes on.
        ASSERT_TRUE(name.is_string()) << where << ": " << name.dump();
        const auto found = kinds_.find(name.get<std::string>());
        EXPECT_TRUE(found != kinds_.end() && found->second.contains(kind))
            << where << " refers to " << name.get<std::string>() << ", which is no registered item of kind " << kind;
    }
    // Takes the kind from the reference itself, for lists whose entries state the kind they need.
    void expect(const json& ref, const std::string& where) const {
        expect(ref["name"], ref["kind"].get<std::int32_t>(), where);
    }

private:
    std::map<std::string, std::set<std::int32_t>> kinds_;
};

// The document must hold every list read here. A missing key on a const json is not added, so the
// sweep depends on all the lists being present.
void sweep(const json& document) {
    const Registered registered(document["registered"]);
    for (const auto& menu : document["menus"]) {
        for (const auto& entry : menu["items"]) {
            // A null ref marks a menu entry that refers to nothing and is skipped.
            if (!entry["ref"].is_null()) {
                registered.expect(entry["ref"], "menu " + menu["name"].get<std::string>());
            }
        }
    }
    for (const auto& array : document["arrays"]) {
        for (const auto& element : array["elements"]) {
            registered.expect(element["ref"], "array " + array["name"].get<std::string>());
        }
    }
    for (const auto& collection : document["collections"]) {
        for (const auto& member : collection["members"]) {
            registered.expect(member["ref"], "collection " + collection["name"].get<std::string>());
        }
    }
    for (const auto& command : document["commands"]) {
        const auto where = "command " + command["name"].get<std::string>();
        for (const auto& transaction : command["transactions"]) {
            for (const auto* side : {"request", "reply"}) {
                for (const auto& field : transaction[side]) {
                    // Only fields whose kind is 1 are checked, and each is checked as a variable.
                    // Fields of any other kind are left out.
                    if (field["kind"] == 1) {
                        registered.expect(field["ref"], host::kindVariable, where);
                    }
                }
            }
        }
    }
    for (const auto& relation : document["relations"]) {
        const auto where = "relation " + relation["name"].get<std::string>();
        for (const auto* list : {"triggers", "refresh", "dependents"}) {
            // A list that is absent is skipped, but a list that is present and empty fails.
            if (relation.contains(list)) {
                // A registered relation without a row of its own would be left without names.
                EXPECT_FALSE(relation[list].empty()) << where << " has no " << list;
                for (const auto& name : relation[list]) {
                    registered.expect(name, host::kindVariable, where);
                }
            }
        }
        if (relation.contains("unit_variable")) {
            registered.expect(relation["unit_variable"], host::kindVariable, where);
        }
    }
    for (const auto& variable : document["variables"]) {
        const auto where = "variable " + variable["name"].get<std::string>();
        for (const auto* actions : {"pre_edit", "post_edit", "post_write"}) {
            // A null action list is skipped. Each method named in a list must be registered as a
            // method.
            if (!variable[actions].is_null()) {
                for (const auto& method : variable[actions]) {
                    registered.expect(method, host::kindMethod, where);
                }
            }
        }
        // An INDEX variable's array must be registered as an item array.
        if (!variable["type"]["indexed_array"].is_null()) {
            registered.expect(variable["type"]["indexed_array"], host::kindItemArray, where);
        }
    }
}

TEST(ItemReferences, EveryReferredNameIsARegisteredItemOfTheRightKind) {
    const refhost::Component component(support::componentPath);
    // Each setting gives the description different values, so the menu entries that depend on them
    // are shown and their references swept. The first setting gives no values at all.
    const std::pair<const char*, nlohmann::json> settings[] = {
        {"no values", nlohmann::json::object()},
        {"input, second version and four relays",
         {{"current_input_enabled", 1}, {"manu_s_version_enabled", 1}, {"manu_relay_number", 4}}},
        {"one relay, no input", {{"current_input_enabled", 0}, {"manu_relay_number", 1}}},
    };
    for (const auto& [name, given] : settings) {
        SCOPED_TRACE(name);
        refhost::Values values;
        for (const auto& [variable, value] : given.items()) {
            // Each given value is stored together with its source, "the test".
            values[variable] = {value, "the test"};
        }
        const auto document = refhost::describeDevice(component, values);
        ASSERT_FALSE(document["registered"].empty());
        // A description that produced reports fails here, and the dump is printed.
        EXPECT_TRUE(document["reports"].empty()) << document["reports"].dump();
        sweep(document);
    }
}

// The sweep finds a name that is not registered, and one registered with another kind.
TEST(ItemReferences, SweepReportsUnknownNamesAndWrongKinds) {
    // "tag" is registered only as a variable. The menu refers to an unknown name, and the array
    // refers to "tag" as a menu, so exactly two checks fail.
    const json document = {
        {"registered", {{{"name", "tag"}, {"kind", host::kindVariable}}}},
        {"menus", {{{"name", "m"}, {"items", {{{"ref", {{"name", "no_such_item"}, {"kind", host::kindVariable}}}}}}}}},
        {"arrays", {{{"name", "a"}, {"elements", {{{"ref", {{"name", "tag"}, {"kind", host::kindMenu}}}}}}}}},
        {"collections", json::array()},
        {"commands", json::array()},
        {"relations", json::array()},
        {"variables", json::array()}};
    ::testing::TestPartResultArray failures;
    {
        // The fake reporter catches the sweep's failures on this thread instead of failing this
        // test. Its scope ends before the checks below, so those checks report normally.
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        sweep(document);
    }
    // Menus are swept before arrays, so the unknown name comes first and the wrong kind second.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("no_such_item"), std::string::npos);
    EXPECT_NE(std::string(failures.GetTestPartResult(1).message()).find("array a refers to tag"), std::string::npos);
}

}  // namespace
