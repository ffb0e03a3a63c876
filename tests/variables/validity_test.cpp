// ComputeVarValidity and the validity step of ComputeVarAttrs: which rule
// each variable has, what the conditional rules decide, and how a request
// fails when a referenced variable does not resolve.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "refhost/objects.hpp"
#include "support/device.hpp"
#include "variables/recording_kernel.hpp"
#include "variables/registry.hpp"
#include "variables/rule_tables.hpp"

namespace {

using Values = std::vector<std::pair<std::string, host::Variant>>;

// Each validity() call writes values into the fixture's device, then evaluates through `kernel`,
// which records the names it reads, so a test can check both the result and what the rule looked
// at.
class Validity : public ::testing::Test {
protected:
    // The validity of a fresh variable object whose flag the host set first to `initial`.
    host::Bool validity(const std::string& name, const Values& values = {}, host::Bool initial = host::False) {
        // Values go in before the object exists, so the rule sees them on its reads.
        for (const auto& [variable, value] : values) {
            device.session.setValue(variable, value);
        }
        object = device.session.model.Objects().newVariable();
        // Presetting the flag lets a test tell a written result from a flag left as the host set
        // it: variables without a rule return `initial` unchanged.
        object->put_Validity(initial);
        // Cleared here so that kernel.reads lists only the reads made by this one computation.
        kernel.reads.clear();
        return device.dataModel().ComputeVarValidity(kernel, device.session.model, name, object);
    }

    support::LoadedDevice device;
    // Wraps the session's kernel; its `reads` list the names read, in order, and names put in its
    // `hidden` set do not resolve.
    support::RecordingKernel kernel{device.session.kernel};
    // Kept as a member so a test can inspect the object after the call.
    host::Ref<host::IDDVariable> object;
};

bool contains(const auto& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every registered variable falls in exactly one of three groups, and the counts pin the split:
// moving one variable between groups changes two counts.
TEST_F(Validity, EachVariableHasItsKindOfRule) {
    int none = 0;
    int constant = 0;
    int conditional = 0;
    for (const auto name : variables::variableNames()) {
        SCOPED_TRACE(std::string(name));
        const auto result = validity(std::string(name));
        if (contains(support::conditionallyValid, name)) {
            ++conditional;
            // A conditional rule reads between one and four values.
            EXPECT_FALSE(kernel.reads.empty());
            EXPECT_LE(kernel.reads.size(), 4U);
        } else if (name == "__RIR__FDTLogingLocation") {
            ++constant;
            EXPECT_EQ(result, host::True);
            EXPECT_TRUE(kernel.reads.empty());
        } else {
            ++none;
            EXPECT_EQ(result, host::False);  // the host's flag, untouched
            EXPECT_TRUE(kernel.reads.empty());
        }
    }
    // Each name raises exactly one counter, so 128 + 1 + 78 = 207 is the number of names
    // variableNames() yields.
    EXPECT_EQ(none, 128);
    EXPECT_EQ(constant, 1);
    EXPECT_EQ(conditional, 78);
}

// One row: the variable, the values set before it is evaluated, and the validity expected.
struct RuleCase {
    const char* variable;
    Values values;
    bool valid;
};

// Both ComputeVarValidity and ComputeVarAttrs must give the expected flag for each row.
TEST_F(Validity, ConditionalRulesFollowTheValues) {
    const std::int16_t on = 1;
    // Rows come mostly in pairs that differ in one value, showing which value flips the rule:
    // manu_temperature_MTC_entry is valid with no values set and invalid once
    // manu_temp_compensation or manu_mode is 1, and manu_alarm_cleaning_trigger takes error code
    // 152 but not 9 or 62.
    const std::vector<RuleCase> cases{
        {"manu_meas_value_temperature", {{"manu_temp_compensation", on}}, true},
        {"manu_meas_value_temperature", {}, false},
        {"manu_temperature_MTC_entry", {}, true},
        {"manu_temperature_MTC_entry", {{"manu_temp_compensation", on}}, false},
        {"manu_temperature_MTC_entry", {{"manu_mode", on}}, false},
        {"manu_input_switch_off_delay", {{"current_input_enabled", on}, {"manu_input_control_switch", on}}, true},
        {"manu_input_switch_off_delay", {{"current_input_enabled", on}}, false},
        // output 1 measured value: any contact count other than 1 ignores the selected output
        {"manu_output_lin_low_meas",
         {{"manu_contact_number", std::int16_t{0}}, {"manu_output_select_output", on}},
         true},
        {"manu_output_lin_low_meas", {{"manu_contact_number", on}, {"manu_output_select_output", on}}, false},
        {"manu_output_lin_low_meas", {{"manu_contact_number", on}}, true},
        {"manu_output_lin_low_temp", {{"manu_output_select_output", on}, {"manu_contact_number", on}}, true},
        {"manu_output_lin_low_temp",
         {{"manu_output_select_output", on},
          {"manu_contact_number", on},
          {"manu_output2_select_unit", std::int16_t{2}}},
         false},
        {"manu_output_tab_val_temp",
         {{"manu_output_select_type", std::int16_t{2}}, {"manu_contact_number", on}, {"manu_output_select_output", on}},
         true},
        // with no relay every relay variable is invalid, whatever the function
        {"manu_relay_function", {{"manu_relay_number", std::int16_t{0}}}, false},
        {"manu_relay_PID_Kp",
         {{"manu_relay_number", std::int16_t{0}}, {"manu_relay_function", std::int16_t{3}}},
         false},
        {"manu_relay_PID_Kp", {{"manu_relay_number", std::int16_t{2}}, {"manu_relay_function", std::int16_t{3}}}, true},
        {"manu_relay_switch_on_delay",
         {{"manu_relay_number", std::int16_t{4}}, {"manu_relay_function", std::int16_t{2}}},
         true},
        {"manu_relay_switch_on_delay",
         {{"manu_relay_number", std::int16_t{4}}, {"manu_relay_function", std::int16_t{3}}},
         false},
        {"manu_relay_neutra_pulse_freq",
         {{"manu_relay_number", std::int16_t{4}},
          {"manu_relay_function", std::int16_t{5}},
          {"manu_relay_neutra_mode", on}},
         true},
        {"manu_relay_neutra_pulse_freq",
         {{"manu_relay_number", std::int16_t{4}},
          {"manu_relay_function", std::int16_t{5}},
          {"manu_relay_neutra_mode", on},
          {"manu_relay_select_relay", std::int16_t{2}}},
         false},
        {"manu_relay_clean_cycles",
         {{"manu_relay_number", std::int16_t{4}},
          {"manu_relay_function", std::int16_t{5}},
          {"manu_relay_select_relay", std::int16_t{2}}},
         true},
        {"manu_check_IsFET_current",
         {{"manu_s_version_enabled", on}, {"manu_sensor_type", std::int16_t{2}}, {"manu_check_meas_electr_alarm", on}},
         true},
        {"manu_check_ref_electr_alarm", {{"manu_s_version_enabled", on}, {"manu_sensor_type", on}}, false},
        {"manu_alarm_cleaning_trigger",
         {{"manu_cleaning_function_enabled", on}, {"manu_alarm_error_code_select", std::int16_t{152}}},
         true},
        {"manu_alarm_cleaning_trigger",
         {{"manu_cleaning_function_enabled", on}, {"manu_alarm_error_code_select", std::int16_t{9}}},
         false},
        {"manu_alarm_cleaning_trigger",
         {{"manu_cleaning_function_enabled", on}, {"manu_alarm_error_code_select", std::int16_t{62}}},
         false},
        {"manu_alarm_cleaning_trigger", {{"manu_alarm_error_code_select", std::int16_t{8}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        // A new device for each row, so values set by earlier rows cannot change the result; the
        // fixture's device is not used here.
        support::LoadedDevice fresh;
        for (const auto& [variable, value] : c.values) {
            fresh.session.setValue(variable, value);
        }
        auto obj = fresh.session.model.Objects().newVariable();
        // Evaluated through the session's own kernel, since no reads are checked in this test.
        EXPECT_EQ(fresh.dataModel().ComputeVarValidity(fresh.session.kernel, fresh.session.model, c.variable, obj),
                  host::toBool(c.valid));
        // A second, separate object, so the flag ComputeVarAttrs writes cannot come from the call
        // above.
        auto described = fresh.session.model.Objects().newVariable();
        fresh.dataModel().ComputeVarAttrs(fresh.session.kernel, fresh.session.model, c.variable, described);
        EXPECT_EQ(described->get_Validity(), host::toBool(c.valid));
    }
}

// With the cleaning function enabled, the rule reads that flag first, then the selected error
// code, and nothing else.
TEST_F(Validity, TheCleaningTriggerReadsTwoValues) {
    validity("manu_alarm_cleaning_trigger", {{"manu_cleaning_function_enabled", std::int16_t{1}}});
    EXPECT_EQ(kernel.reads,
              (std::vector<std::string>{"manu_cleaning_function_enabled", "manu_alarm_error_code_select"}));
}

TEST_F(Validity, RuleNoneAndUnknownNamesKeepTheHostsFlag) {
    // A rule-none name returns the preset flag whichever value it has, and so do a differently
    // cased name and the empty name.
    EXPECT_EQ(validity("tag", {}, host::False), host::False);
    EXPECT_EQ(validity("tag", {}, host::True), host::True);
    EXPECT_EQ(validity("Tag", {}, host::False), host::False);
    EXPECT_EQ(validity("", {}, host::False), host::False);
    // Casts to the concrete refhost::Variable so the stored field is checked directly, not only
    // the value the call returned.
    EXPECT_FALSE(dynamic_cast<refhost::Variable&>(*object).validity != host::False);
}

TEST_F(Validity, TheLoggingLocationIsValidWhateverTheDeviceHolds) {
    EXPECT_EQ(validity("__RIR__FDTLogingLocation", {{"manu_mode", std::int16_t{3}}}), host::True);
    // No read at all: this rule is a constant.
    EXPECT_TRUE(kernel.reads.empty());
}

TEST_F(Validity, AnUnresolvableTermFailsTheRequestAfterTrueWasWritten) {
    // Hiding manu_relay_function makes the rule's term on it fail to resolve.
    kernel.hidden.insert("manu_relay_function");
    // Built by hand rather than through validity(), whose call would throw outside EXPECT_THROW.
    object = device.session.model.Objects().newVariable();
    object->put_Validity(host::False);
    EXPECT_THROW(device.dataModel().ComputeVarValidity(kernel, device.session.model, "manu_relay_PID_Kp", object),
                 host::Failure);
    // True is written before the terms are evaluated, so the failed request leaves True in place
    // of the preset False, and it adds no report to the model.
    EXPECT_EQ(object->get_Validity(), host::True);
    EXPECT_TRUE(device.session.model.reports().empty());
}

TEST_F(Validity, ComputeVarAttrsSetsValidityBeforeAnythingElse) {
    auto log = std::make_shared<refhost::CallLog>();
    support::LoadedDevice logged(log);
    // Turned on after the device is loaded, so the log starts with the calls ComputeVarAttrs
    // makes.
    log->enabled = true;
    auto obj = logged.session.model.Objects().newVariable();
    logged.dataModel().ComputeVarAttrs(logged.session.kernel, logged.session.model, "manu_relay_PID_Kp", obj);
    ASSERT_GE(log->calls.size(), 2U);
    // The flag is written twice before any other host call: first -1, then 0.
    EXPECT_EQ(log->calls[0], "Variable.Validity=-1");
    EXPECT_EQ(log->calls[1], "Variable.Validity=0");
}

}  // namespace
