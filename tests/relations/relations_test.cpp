// Refresh and unit relations: registration into the model and the relation
// list, the lists of every relation, refresh_main's parts, and fresh lists on
// every call.
#include "relations/relations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "refhost/model.hpp"
#include "support/device.hpp"
#include "variables/registry.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Names = std::vector<std::string>;

// Collects the names of a host item list in list order, so that tests can compare whole lists with
// EXPECT_EQ. It reads the entries through the concrete refhost::ItemRefList. Any entry whose kind
// is not a variable records a failure naming that entry, and its name is still kept so that counts
// and positions stay comparable.
Names namesIn(const host::Ref<host::IDDItemRefList>& list) {
    Names names;
    for (const auto& ref : std::dynamic_pointer_cast<refhost::ItemRefList>(list)->entries) {
        EXPECT_EQ(ref->Kind(), host::kindVariable) << ref->Name();
        names.push_back(ref->Name());
    }
    return names;
}

// Each helper asks the model's object factory for a fresh relation, has the relations code fill it
// in under a name, and returns plain name vectors. That way every case starts from an unfilled
// object.
class RelationsTest : public ::testing::Test {
protected:
    // Both vectors keep the order of the relation's lists, since the tests compare positions as
    // well as contents.
    struct Refresh {
        Names triggers;
        Names refreshed;
    };
    // Describes the named refresh relation into a new object and reads back its trigger and
    // refresh lists through the host interface getters.
    Refresh refresh(const std::string& name) {
        auto obj = model.Objects().newRefreshRelation();
        relations::describeRefreshRelation(kernel, model, name, obj);
        return {namesIn(obj->get_TriggerItems()), namesIn(obj->get_RefreshItems())};
    }
    struct Unit {
        std::string unitVariable;
        Names dependents;
    };
    // Reads the unit variable and dependents directly from the concrete refhost::UnitRelation. The
    // dynamic_cast to a reference throws std::bad_cast, and gtest reports a failure, if the
    // factory's object is of another type.
    Unit unit(const std::string& name) {
        auto obj = model.Objects().newUnitRelation();
        relations::describeUnitRelation(kernel, model, name, obj);
        const auto& relation = dynamic_cast<const refhost::UnitRelation&>(*obj);
        // The unit variable must itself be a variable; its name alone would not show that.
        EXPECT_EQ(relation.unitVariable->Kind(), host::kindVariable);
        return {relation.unitVariable->Name(), namesIn(relation.dependentItems)};
    }

    // Members are built in declaration order, so the model exists before the kernel takes its
    // items; swapping these two lines would hand the kernel an unbuilt model.
    refhost::ComponentModel model;
    refhost::Kernel kernel{model.items()};
};

// The 13 variables refresh_manu_output_select_type refreshes. The same 13 reappear as part (b) of
// refresh_main and at the end of the two output lists built from this one.
const Names outputTypeDependents = {
    "manu_output_lin_current_range", "manu_output_lin_low_meas",   "manu_output_lin_low_temp",
    "manu_output_lin_high_meas",     "manu_output_lin_high_temp",  "manu_output_sim_value",
    "manu_output_tab_option",        "manu_output_tab_pair_count", "manu_output_tab_pair_select",
    "manu_output_tab_val_meas",      "manu_output_tab_val_temp",   "manu_output_tab_val_current",
    "manu_output_tab_status"};

// The 15 dependents of units_meas_value; its first 12, through manu_pv_offset, are refresh_main's
// part (e).
const Names measValueDependents = {
    "manu_meas_value_main",          "manu_output_lin_low_meas",     "manu_output_lin_high_meas",
    "manu_output_tab_val_meas",      "manu_relay_pv_switch_on",      "manu_relay_pv_switch_off",
    "manu_relay_pv_alarm_threshold", "manu_relay_PID_nominal_value", "meas_upper_range_value",
    "meas_lower_range_value",        "manu_pv_process_entry",        "manu_pv_offset",
    "manu_check_lower_alarm_limit",  "manu_check_upper_alarm_limit", "manu_check_target_value"};

// One expected table is checked twice: against the list handed to registerRelations, and against
// the model's items in their order. Equality with the model's items also means registration adds
// nothing else to the model. The table has 22 refresh relations paired with kind 5 and 3 unit
// relations paired with kind 6, 25 in all.
TEST_F(RelationsTest, RegistersTwentyFiveRelationsInOrderAlsoInTheRelationList) {
    refhost::RefList relationList;
    relations::registerRelations(model, relationList);
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {"refresh_after_reset", 5},
        {"units_sensor_units", 6},
        {"units_meas_value", 6},
        {"refresh_manu_pv_process_entry", 5},
        {"refresh_manu_pv_offset", 5},
        {"refresh_manu_sensor_type", 5},
        {"refresh_manu_temp_compensation", 5},
        {"refresh_manu_temperature_process_entry", 5},
        {"refresh_manu_temperature_offset", 5},
        {"refresh_manu_output_select_output", 5},
        {"refresh_manu_output2_select_unit", 5},
        {"refresh_manu_output_select_type", 5},
        {"refresh_manu_output_tab_option", 5},
        {"refresh_manu_output_tab_pair_count", 5},
        {"refresh_manu_output_tab_pair_select", 5},
        {"refresh_manu_output_tab_status", 5},
        {"refresh_manu_relay_select_relay", 5},
        {"refresh_manu_relay_function", 5},
        {"refresh_manu_relay_pv_switch_on", 5},
        {"refresh_manu_relay_pv_switch_off", 5},
        {"refresh_manu_relay_temp_switch_on", 5},
        {"refresh_manu_relay_temp_switch_off", 5},
        {"units_manu_alarm_delay", 6},
        {"refresh_manu_alarm_error_code_select", 5},
        {"refresh_main", 5},
    };
    std::vector<std::pair<std::string, std::int32_t>> listed;
    for (const auto& ref : relationList.entries) {
        listed.emplace_back(ref->Name(), ref->Kind());
    }
    EXPECT_EQ(listed, expected);
    std::vector<std::pair<std::string, std::int32_t>> registered;
    for (const auto& item : model.items().inOrder()) {
        registered.emplace_back(item->ItemRef()->Name(), item->ItemRef()->Kind());
        // Registration leaves a refresh relation's lists null; only describeRefreshRelation fills
        // them.
        if (item->ItemRef()->Kind() == host::kindRefreshRelation) {
            const auto& relation =
                dynamic_cast<const refhost::RefreshRelation&>(*std::static_pointer_cast<refhost::Item>(item)->object);
            EXPECT_EQ(relation.refreshItems, nullptr);
            EXPECT_EQ(relation.triggerItems, nullptr);
        }
    }
    EXPECT_EQ(registered, expected);
}

// Covers 19 of the 22 refresh relations; the relay function, the relay selector and refresh_main
// get tests of their own.
TEST_F(RelationsTest, RefreshRelationsListTheirTriggersAndVariables) {
    struct Case {
        std::string name;
        Names triggers;
        Names refreshed;
    };
    // These three variables are the triggers of refresh_manu_output_tab_status, the only case with
    // more than one trigger; it refreshes the status alone.
    const Names tabValues = {"manu_output_tab_val_meas", "manu_output_tab_val_temp", "manu_output_tab_val_current"};
    // The output lists nest by prepending. For example, outputUnitDependents is
    // manu_output_select_type plus the 13 type dependents, 14 names. outputSelectDependents puts
    // manu_output2_select_unit before those, 15 names.
    Names outputUnitDependents = outputTypeDependents;
    outputUnitDependents.insert(outputUnitDependents.begin(), "manu_output_select_type");
    Names outputSelectDependents = outputUnitDependents;
    outputSelectDependents.insert(outputSelectDependents.begin(), "manu_output2_select_unit");
    const std::vector<Case> cases = {
        {"refresh_after_reset", {"manu_reset_device"}, {"manu_alarm_enable_code"}},
        {"refresh_manu_pv_process_entry", {"manu_pv_process_entry"}, {"manu_pv_offset"}},
        {"refresh_manu_pv_offset", {"manu_pv_offset"}, {"manu_pv_process_entry"}},
        {"refresh_manu_sensor_type", {"manu_sensor_type"}, {"manu_check_meas_electr_alarm"}},
        {"refresh_manu_temp_compensation", {"manu_temp_compensation"}, {"manu_temp_compensation_calib"}},
        {"refresh_manu_temperature_process_entry", {"manu_temperature_process_entry"}, {"manu_temperature_offset"}},
        {"refresh_manu_temperature_offset", {"manu_temperature_offset"}, {"manu_temperature_process_entry"}},
        {"refresh_manu_output_select_output", {"manu_output_select_output"}, outputSelectDependents},
        {"refresh_manu_output2_select_unit", {"manu_output2_select_unit"}, outputUnitDependents},
        {"refresh_manu_output_select_type", {"manu_output_select_type"}, outputTypeDependents},
        {"refresh_manu_output_tab_option",
         {"manu_output_tab_option"},
         {"manu_output_tab_pair_select", "manu_output_tab_status"}},
        {"refresh_manu_output_tab_pair_count",
         {"manu_output_tab_pair_count"},
         {"manu_output_tab_pair_select", "manu_output_tab_val_meas", "manu_output_tab_val_temp",
          "manu_output_tab_val_current", "manu_output_tab_status"}},
        {"refresh_manu_output_tab_pair_select",
         {"manu_output_tab_pair_select"},
         {"manu_output_tab_option", "manu_output_tab_val_meas", "manu_output_tab_val_temp",
          "manu_output_tab_val_current", "manu_output_tab_status"}},
        {"refresh_manu_output_tab_status", tabValues, {"manu_output_tab_status"}},
        {"refresh_manu_relay_pv_switch_on", {"manu_relay_pv_switch_on"}, {"manu_relay_min_max"}},
        {"refresh_manu_relay_pv_switch_off", {"manu_relay_pv_switch_off"}, {"manu_relay_min_max"}},
        {"refresh_manu_relay_temp_switch_on", {"manu_relay_temp_switch_on"}, {"manu_relay_min_max"}},
        {"refresh_manu_relay_temp_switch_off", {"manu_relay_temp_switch_off"}, {"manu_relay_min_max"}},
        {"refresh_manu_alarm_error_code_select",
         {"manu_alarm_error_code_select"},
         {"manu_alarm_error_state", "manu_alarm_contact_enabled", "manu_alarm_current_enabled",
          "manu_alarm_cleaning_trigger"}},
    };
    for (const auto& expected : cases) {
        // Names the case in every failure message of this iteration.
        SCOPED_TRACE(expected.name);
        const auto actual = refresh(expected.name);
        EXPECT_EQ(actual.triggers, expected.triggers);
        EXPECT_EQ(actual.refreshed, expected.refreshed);
    }
}

// The function list is spot-checked rather than spelled out: 41 names, fixed at indices 0, 10, 32
// and 40. The selector's list must be exactly that list with manu_relay_function prepended, 42
// names in that order.
TEST_F(RelationsTest, RelaySelectorRefreshesTheFunctionAndEverythingTheFunctionRefreshes) {
    const auto function = refresh("refresh_manu_relay_function");
    EXPECT_THAT(function.triggers, ElementsAre("manu_relay_function"));
    ASSERT_EQ(function.refreshed.size(), 41U);
    EXPECT_EQ(function.refreshed.front(), "manu_relay_enabled");
    EXPECT_EQ(function.refreshed[10], "manu_relay_PID_nominal_value");
    EXPECT_EQ(function.refreshed[32], "manu_relay_neutra_nominal_value");
    EXPECT_EQ(function.refreshed.back(), "manu_relay_neutra_process_type");

    const auto select = refresh("refresh_manu_relay_select_relay");
    EXPECT_THAT(select.triggers, ElementsAre("manu_relay_select_relay"));
    Names expected = function.refreshed;
    expected.insert(expected.begin(), "manu_relay_function");
    EXPECT_EQ(select.refreshed, expected);
}

// refresh_main has 3 triggers and 231 refreshed names, of which 153 are distinct. The slices below
// are (a) 0–152, (b) 153–165 (13), (c) 166–177 (12), (d) 178–218 (41) and (e) 219–230 (12).
// 153+13+12+41+12 = 231, so the slices leave nothing out.
TEST_F(RelationsTest, RefreshMainHasItsFiveParts) {
    const auto main = refresh("refresh_main");
    EXPECT_THAT(main.triggers, ElementsAre("manu_temp_sensor", "manu_sensor_type", "manu_reset_device"));
    ASSERT_EQ(main.refreshed.size(), 231U);
    EXPECT_EQ(std::set<std::string>(main.refreshed.begin(), main.refreshed.end()).size(), 153U);

    // (a) 153 variables in registration order, none of the excluded ones.
    const Names partA(main.refreshed.begin(), main.refreshed.begin() + 153);
    // Part (a) alone holds all 153 distinct names, so the 78 names after it are all repeats.
    EXPECT_EQ(std::set<std::string>(partA.begin(), partA.end()).size(), 153U);
    // The cursor only moves forward. Each name of (a) is searched from where the previous one was
    // found, so a name that comes earlier in variableNames() than its predecessor runs off the end
    // and stops the test.
    const auto order = variables::variableNames();
    auto cursor = order.begin();
    for (const auto& name : partA) {
        cursor = std::find(cursor, order.end(), name);
        ASSERT_NE(cursor, order.end()) << name << " is out of registration order";
    }
    // None of these registered variables may be refreshed by refresh_main.
    for (const std::string excluded :
         {"manu_mode_cached", "device_status", "manufacturer_id", "tag", "date", "manu_mode", "manu_alarm_enable_code",
          "transmitter_type", "__RIR__FDTLogingLocation", "__RIR__InterfaceVersion"}) {
        EXPECT_EQ(std::count(partA.begin(), partA.end(), excluded), 0) << excluded;
    }
    // Pins the start and the end of part (a), since the order check alone allows any subsequence.
    EXPECT_THAT(Names(partA.begin(), partA.begin() + 9),
                ElementsAre("device_type", "xmtr_specific_status_0", "xmtr_specific_status_1", "xmtr_specific_status_2",
                            "xmtr_specific_status_3", "response_preambles", "burst_command_number", "burst_mode_select",
                            "manu_meas_value_main"));
    EXPECT_EQ(partA.back(), "meas_damping_value");

    // (b) to (e) repeat other relations' lists.
    EXPECT_EQ(Names(main.refreshed.begin() + 153, main.refreshed.begin() + 166), outputTypeDependents);
    EXPECT_THAT(
        Names(main.refreshed.begin() + 166, main.refreshed.begin() + 178),
        ElementsAre("manu_check_meas_electr_alarm", "manu_check_ref_electr_alarm", "manu_check_ref_electr_threshold",
                    "manu_check_IsFET_current", "manu_check_alarm_limit", "manu_check_alarm_delay",
                    "manu_check_lower_alarm_limit", "manu_check_upper_alarm_limit", "manu_check_proc_monitoring",
                    "manu_check_time_alarm_low", "manu_check_time_alarm_top", "manu_check_target_value"));
    // Part (d) is the relay function's list, computed anew on the same fixture, so the two must
    // agree however that list changes.
    EXPECT_EQ(Names(main.refreshed.begin() + 178, main.refreshed.begin() + 219),
              refresh("refresh_manu_relay_function").refreshed);
    EXPECT_EQ(Names(main.refreshed.begin() + 219, main.refreshed.end()),
              Names(measValueDependents.begin(), measValueDependents.begin() + 12));
    // Every name in parts (b) to (e) must already be in part (a); with the distinct count of 153,
    // refresh_main names no variable outside (a).
    for (auto it = main.refreshed.begin() + 153; it != main.refreshed.end(); ++it) {
        EXPECT_NE(std::find(partA.begin(), partA.end(), *it), partA.end()) << *it << " is not repeated from (a)";
    }
}

// The three unit relations have 3, 15 and 2 dependents, each list in a fixed order.
TEST_F(RelationsTest, UnitRelationsNameTheirUnitAndDependents) {
    const auto sensor = unit("units_sensor_units");
    EXPECT_EQ(sensor.unitVariable, "meas_sensor_units");
    EXPECT_THAT(sensor.dependents,
                ElementsAre("meas_upper_sensor_limit", "meas_lower_sensor_limit", "meas_minimum_span"));

    const auto meas = unit("units_meas_value");
    EXPECT_EQ(meas.unitVariable, "meas_value_units");
    EXPECT_EQ(meas.dependents, measValueDependents);

    const auto delay = unit("units_manu_alarm_delay");
    EXPECT_EQ(delay.unitVariable, "manu_alarm_delay_unit");
    EXPECT_THAT(delay.dependents, ElementsAre("manu_alarm_delay", "manu_check_alarm_delay"));
}

// Describing the same object twice must install new list objects, which the pointer inequalities
// show. The counts after the second call must match a single call's (231 and 3 for refresh_main,
// 15 for units_meas_value), so nothing is appended to the first lists.
TEST_F(RelationsTest, RepeatedCallsReplaceTheListsInsteadOfAppending) {
    auto relation = model.Objects().newRefreshRelation();
    relations::describeRefreshRelation(kernel, model, "refresh_main", relation);
    const auto firstRefresh = relation->get_RefreshItems();
    const auto firstTriggers = relation->get_TriggerItems();
    relations::describeRefreshRelation(kernel, model, "refresh_main", relation);
    EXPECT_NE(relation->get_RefreshItems(), firstRefresh);
    EXPECT_NE(relation->get_TriggerItems(), firstTriggers);
    EXPECT_EQ(namesIn(relation->get_RefreshItems()).size(), 231U);
    EXPECT_EQ(namesIn(relation->get_TriggerItems()).size(), 3U);

    auto unitRelation = model.Objects().newUnitRelation();
    relations::describeUnitRelation(kernel, model, "units_meas_value", unitRelation);
    const auto firstDependents = unitRelation->get_DependentItems();
    relations::describeUnitRelation(kernel, model, "units_meas_value", unitRelation);
    EXPECT_NE(unitRelation->get_DependentItems(), firstDependents);
    EXPECT_EQ(namesIn(unitRelation->get_DependentItems()).size(), 15U);
}

TEST_F(RelationsTest, UnknownNamesLeaveTheObjectUntouched) {
    // Names match exactly and only within their own kind. A change of case, a trailing space or
    // underscore, the empty name, or the other kind's relation name leaves both lists null.
    for (const std::string name : {"", "Refresh_main", "refresh_main ", "units_meas_value", "write_as_one"}) {
        SCOPED_TRACE(name);
        auto obj = model.Objects().newRefreshRelation();
        relations::describeRefreshRelation(kernel, model, name, obj);
        EXPECT_EQ(obj->get_RefreshItems(), nullptr);
        EXPECT_EQ(obj->get_TriggerItems(), nullptr);
    }
    for (const std::string name : {"", "Units_meas_value", "refresh_main", "units_manu_alarm_delay_"}) {
        SCOPED_TRACE(name);
        auto obj = model.Objects().newUnitRelation();
        relations::describeUnitRelation(kernel, model, name, obj);
        // Read through the concrete type, because a unit relation's fields are checked directly
        // here, as in the unit helper.
        const auto& relation = dynamic_cast<const refhost::UnitRelation&>(*obj);
        EXPECT_EQ(relation.unitVariable, nullptr);
        EXPECT_EQ(relation.dependentItems, nullptr);
    }
}

// The device has no write-as-one relation: even a relation's name leaves the object as it came.
TEST(WriteAsOne, EveryNameReturnsTheObjectUntouched) {
    support::LoadedDevice device;
    auto& session = device.session;
    for (const std::string name : {"refresh_main", "units_meas_value", "", "write_as_one"}) {
        SCOPED_TRACE(name);
        // The relation is made directly and passed as a host::IDDObject reference to the same
        // object. Comparing both the result and obj with it checks that the object handed back is
        // the one passed in, not a replacement.
        const auto relation = std::make_shared<refhost::RefreshRelation>();
        host::Ref<host::IDDObject> obj = relation;
        const auto result = device.dataModel().ComputeWriteAsOneSpecifier(session.kernel, session.model, name, obj);
        EXPECT_EQ(result, relation);
        EXPECT_EQ(obj, relation);
        // Both lists stay null, so the call filled in nothing, even for a name that describes a
        // refresh relation.
        EXPECT_EQ(relation->refreshItems, nullptr);
        EXPECT_EQ(relation->triggerItems, nullptr);
    }
}

}  // namespace
