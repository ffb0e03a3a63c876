// Configuration variables as the host sees them: formats, limits, entries,
// handling and validity that follow the values the host holds.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "access/access_codes.hpp"
#include "refhost/objects.hpp"
#include "support/device.hpp"
#include "variables/registry.hpp"

namespace {

using Values = std::vector<std::pair<std::string, host::Variant>>;
using Entries = std::vector<std::pair<std::int32_t, std::string>>;

// What the host object holds after ComputeVarAttrs on a fresh variable object.
struct Described {
    // This is null if the host object is not a refhost::Variable, since describe() fills it by
    // dynamic_pointer_cast.
    std::shared_ptr<refhost::Variable> variable;

    [[nodiscard]] const refhost::VariableType& type() const {
        return dynamic_cast<const refhost::VariableType&>(*variable->type);
    }
    // Only the limit stored under key 0 is read; with no such entry the result is nullopt, so a
    // case expecting no limit compares equal.
    [[nodiscard]] std::optional<double> limit(const std::map<std::int32_t, host::Variant>& limits) const {
        const auto it = limits.find(0);
        return it == limits.end() ? std::nullopt : it->second.number();
    }
    [[nodiscard]] std::optional<double> min() const { return limit(type().minValues); }
    [[nodiscard]] std::optional<double> max() const { return limit(type().maxValues); }
    // A description that is missing is reported as "?", so it fails visibly against any expected
    // text.
    [[nodiscard]] Entries entries() const {
        Entries result;
        for (const auto& [value, entry] : type().enums) {
            result.emplace_back(value, dynamic_cast<const refhost::EnumValue&>(*entry).description.value_or("?"));
        }
        return result;
    }
    [[nodiscard]] bool writable() const { return variable->handling.at(host::handlingWrite) == host::True; }
    [[nodiscard]] bool readable() const { return variable->handling.at(host::handlingRead) == host::True; }
    [[nodiscard]] bool valid() const { return variable->validity.value() == host::True; }
};

class ConfigurationRows : public ::testing::Test {
protected:
    // The values are written in the order given, so a later pair overrides an earlier one for the
    // same name. They also stay in the fixture's device for the rest of the test, so each case
    // also sees whatever earlier cases set and did not overwrite.
    Described describe(const std::string& name, const Values& values = {}) {
        for (const auto& [variable, value] : values) {
            device.session.setValue(variable, value);
        }
        auto object = device.session.model.Objects().newVariable();
        device.dataModel().ComputeVarAttrs(device.session.kernel, device.session.model, name, object);
        return {std::dynamic_pointer_cast<refhost::Variable>(object)};
    }

    support::LoadedDevice device;
};

// These are the codes written into manu_alarm_enable_code to make the lock-dependent write
// handling open or closed.
const host::Variant unlock{core::accessCodes().unlock};
const host::Variant lock{core::accessCodes().lock};

// ---- formats and limits -------------------------------------------------------------

struct ScaleCase {
    const char* variable;
    Values values;
    const char* display;
    const char* edit;
    // nullopt means no limit is stored under key 0.
    std::optional<double> min;
    std::optional<double> max;
};

TEST_F(ConfigurationRows, FormatsAndLimitsFollowTheSelectors) {
    // The display format, edit format and limits change with the selector values. For example,
    // manu_pv_process_entry gives ".2f" with -2..16 under manu_mode 0, and ".0f" with -1500..1500
    // under manu_mode 1. Cases with no values inherit the selectors left by earlier cases.
    const std::vector<ScaleCase> cases{
        {"manu_pv_process_entry", {{"manu_mode", 0}}, ".2f", "%G", -2, 16},
        {"manu_pv_process_entry", {{"manu_mode", 1}}, ".0f", "%G", -1500, 1500},
        {"manu_pv_process_entry", {{"manu_mode", 2}}, ".1f", "%G", 0, 100},
        {"manu_pv_process_entry", {{"manu_mode", 5}}, ".2f", "%G", 1, 1},
        {"manu_meas_value_main", {{"manu_mode", 1}}, ".0f", "%G", std::nullopt, std::nullopt},
        {"manu_pv_offset", {{"manu_mode", 1}}, ".0f", "%G", -120, 120},
        {"manu_pv_offset", {{"manu_mode", 2}}, ".1f", "%G", -50, 50},
        {"manu_pv_offset", {{"manu_mode", 3}}, ".2f", "%G", 1, 1},
        {"manu_relay_neutra_nominal_value", {{"manu_mode", 0}}, ".2f", "%G", -2, 16},
        {"manu_output_lin_low_temp", {{"manu_output_select_output", 0}}, "%G", "%G", std::nullopt, std::nullopt},
        {"manu_output_lin_low_temp",
         {{"manu_output_select_output", 1}, {"manu_output2_select_unit", 0}},
         ".1f",
         ".1f",
         -50,
         150},
        {"manu_output_lin_high_temp",
         {{"manu_output_select_output", 1}, {"manu_output2_select_unit", 1}, {"manu_mode", 1}},
         ".0f",
         "%G",
         -1500,
         1500},
        {"manu_output_tab_val_temp",
         {{"manu_output_select_output", 1}, {"manu_output2_select_unit", 2}},
         "%G",
         "%G",
         std::nullopt,
         std::nullopt},
        {"manu_output_sim_value", {{"manu_output_select_output", 0}}, ".2f", ".2f", 4, 22},
        {"manu_output_sim_value", {{"manu_output_select_output", 1}}, ".2f", ".2f", 0, 22},
        {"manu_relay_PID_Kp", {}, ".2f", ".2f", 0.01, 20},
        {"manu_relay_PID_pulse_freq", {}, "3u", "3u", 60, 180},
        {"manu_relay_timer_pause_time_min", {}, "4u", "4u", 1, 3600},
        {"manu_relay_clean_time_pause_min", {}, "4u", "4u", 1, 7200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        const auto described = describe(c.variable, c.values);
        EXPECT_EQ(described.type().displayFormat, c.display);
        EXPECT_EQ(described.type().editFormat, c.edit);
        EXPECT_EQ(described.min(), c.min);
        EXPECT_EQ(described.max(), c.max);
    }
}

// ---- entries --------------------------------------------------------------------------

struct EntryCase {
    const char* variable;
    Values values;
    Entries entries;
};

TEST_F(ConfigurationRows, EntriesFollowTheSelectors) {
    // These are the entry texts exactly as the host receives them, compared as whole strings.
    const std::string ready = "Ready|de|Fertig";
    const std::string off = "Off|fr|Arrêt|de|Aus|kt|ofu";
    const std::string on = "On|fr|Marche|de|Ein|kt|onn";
    // Table cases set manu_output_select_type to 2, and withCount adds the pair count after it, so
    // the count is applied second.
    const Values table{{"manu_output_select_type", 2}};
    const auto withCount = [&](int count) {
        auto values = table;
        values.emplace_back("manu_output_tab_pair_count", count);
        return values;
    };
    // With type 2, the count N gives entries 1..N plus the ready entry at N + 1; for example,
    // count 3 gives 1, 2, 3 and ready at 4. Counts 0 and 11 give no entries, while type 1 with
    // count 3 gives only ready at 1.
    const std::vector<EntryCase> cases{
        {"manu_output_tab_pair_select", withCount(3), {{1, "1"}, {2, "2"}, {3, "3"}, {4, ready}}},
        {"manu_output_tab_pair_select", withCount(1), {{1, "1"}, {2, ready}}},
        {"manu_output_tab_pair_select",
         withCount(10),
         {{1, "1"},
          {2, "2"},
          {3, "3"},
          {4, "4"},
          {5, "5"},
          {6, "6"},
          {7, "7"},
          {8, "8"},
          {9, "9"},
          {10, "10"},
          {11, ready}}},
        {"manu_output_tab_pair_select", withCount(0), {}},
        {"manu_output_tab_pair_select", withCount(11), {}},
        {"manu_output_tab_pair_select",
         {{"manu_output_select_type", 1}, {"manu_output_tab_pair_count", 3}},
         {{1, ready}}},
        {"manu_relay_function",
         {{"manu_relay_number", 2}, {"manu_relay_select_relay", 2}, {"manu_cleaning_function_enabled", 1}},
         {{1, "LC PV|de|GK PV"},
          {2, "LC deg.C|de|GK Grad C"},
          {3, "PID|de|PID-Regler"},
          {4, "Timer"},
          {5, "Clean|de|Reinigung"}}},
        {"manu_relay_function",
         {{"manu_relay_number", 0}, {"manu_relay_select_relay", 2}, {"manu_cleaning_function_enabled", 1}},
         {{1, "LC PV|de|GK PV"}, {2, "LC deg.C|de|GK Grad C"}, {3, "PID|de|PID-Regler"}, {4, "Timer"}}},
        {"manu_relay_function",
         {{"manu_relay_number", 4}, {"manu_relay_select_relay", 0}, {"manu_mode", 0}, {"manu_s_version_enabled", 1}},
         {{1, "LC PV|de|GK PV"},
          {2, "LC deg.C|de|GK Grad C"},
          {3, "PID|de|PID-Regler"},
          {4, "Timer"},
          {5, "Neutral."}}},
        {"manu_relay_function",
         {{"manu_relay_number", 4}, {"manu_relay_select_relay", 0}, {"manu_mode", 1}, {"manu_s_version_enabled", 1}},
         {{1, "LC PV|de|GK PV"}, {2, "LC deg.C|de|GK Grad C"}, {3, "PID|de|PID-Regler"}, {4, "Timer"}}},
        {"manu_output_select_type",
         {{"manu_s_version_enabled", 1}},
         {{0, "Linear"}, {1, "Simul."}, {2, "Table|de|Tabelle"}}},
        {"manu_output_select_type", {{"manu_s_version_enabled", 0}}, {{0, "Linear"}, {1, "Simul."}}},
        {"manu_output_select_type",
         {{"manu_s_version_enabled", 1}, {"manu_output_select_output", 1}, {"manu_output2_select_unit", 2}},
         {{0, "Linear"}, {1, "Simul."}}},
        {"manu_output_select_type",
         {{"manu_s_version_enabled", 1}, {"manu_output_select_output", 0}, {"manu_output2_select_unit", 2}},
         {{0, "Linear"}, {1, "Simul."}, {2, "Table|de|Tabelle"}}},
        {"manu_relay_select_relay", {{"manu_relay_number", 3}}, {{0, "Rel 1|de|Relais 1"}}},
        {"manu_relay_select_relay", {{"manu_relay_number", 2}}, {{0, "Rel 1|de|Relais 1"}, {1, "Rel 2|de|Relais 2"}}},
        {"manu_relay_select_relay",
         {{"manu_relay_number", 4}},
         {{0, "Rel 1|de|Relais 1"}, {1, "Rel 2|de|Relais 2"}, {2, "Rel 3|de|Relais 3"}, {3, "Rel 4|de|Relais 4"}}},
        {"manu_temp_compensation", {{"manu_mode", 0}}, {{0, "MTC"}, {1, "ATC"}}},
        {"manu_temp_compensation", {{"manu_mode", 2}}, {{0, off}, {1, on}}},
        {"manu_output2_select_unit", {{"manu_mode", 2}}, {{0, "Grad C"}, {1, "Redox %"}, {2, "P-Regler"}}},
        {"manu_output2_select_unit", {{"manu_mode", 3}}, {}},
        {"manu_relay_enabled", {{"manu_relay_function", 3}}, {{0, off}, {1, on}, {2, "Basic"}, {3, "Basic + PID"}}},
        {"manu_relay_enabled", {{"manu_relay_function", 1}}, {{0, off}, {1, on}}},
        {"manu_mode", {}, {{0, "pH|kt|.b.pH.e."}, {1, "ORP mV|de|Redox"}, {2, "ORP %|de|Redox %"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(describe(c.variable, c.values).entries(), c.entries);
    }
}

// ---- handling and validity ----------------------------------------------------------------

struct AccessCase {
    const char* variable;
    Values values;
    bool writable;
};

TEST_F(ConfigurationRows, WriteAccessFollowsTheLockAndTheTableState) {
    // This is a state in which the table values can be written. tableWith appends one pair after
    // it, and because describe applies the pairs in order, that pair overrides the same name. For
    // example, tab option 1 followed by 0 leaves it at 0 and makes the value read-only.
    const Values tableEditable{{"manu_alarm_enable_code", unlock},
                               {"manu_s_version_enabled", 1},
                               {"manu_output_select_type", 2},
                               {"manu_output_tab_option", 1}};
    auto tableWith = [&](const char* name, host::Variant value) {
        auto values = tableEditable;
        values.emplace_back(name, std::move(value));
        return values;
    };
    // Some variables, such as manu_output_tab_status, manu_relay_min_max and manu_meas_value_main,
    // stay read-only even when unlocked, while temperature-compensation calibration also depends
    // on manu_temp_compensation and manu_mode.
    const std::vector<AccessCase> cases{
        {"manu_mode", {{"manu_alarm_enable_code", unlock}}, true},
        {"manu_mode", {{"manu_alarm_enable_code", lock}}, false},
        {"manu_relay_neutra_process_type", {{"manu_alarm_enable_code", 0}}, false},
        {"manu_output_tab_pair_select", {{"manu_alarm_enable_code", unlock}}, true},
        {"manu_output_tab_pair_select", {{"manu_alarm_enable_code", lock}}, false},
        {"manu_output_tab_pair_count", tableEditable, true},
        {"manu_output_tab_val_current", tableWith("manu_output_tab_option", 0), false},
        {"manu_output_tab_val_meas", tableWith("manu_s_version_enabled", 0), false},
        {"manu_output_tab_val_temp", tableWith("manu_alarm_enable_code", lock), false},
        {"manu_temp_compensation_calib",
         {{"manu_alarm_enable_code", unlock}, {"manu_temp_compensation", 1}, {"manu_mode", 0}},
         true},
        {"manu_temp_compensation_calib",
         {{"manu_alarm_enable_code", unlock}, {"manu_temp_compensation", 0}, {"manu_mode", 0}},
         false},
        {"manu_temp_compensation_calib",
         {{"manu_alarm_enable_code", unlock}, {"manu_temp_compensation", 1}, {"manu_mode", 1}},
         false},
        {"manu_output_tab_status", {{"manu_alarm_enable_code", unlock}}, false},
        {"manu_relay_min_max", {{"manu_alarm_enable_code", unlock}}, false},
        {"manu_meas_value_main", {{"manu_alarm_enable_code", unlock}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        const auto described = describe(c.variable, c.values);
        // Every case is readable, and only the write handling varies with the values.
        EXPECT_TRUE(described.readable());
        EXPECT_EQ(described.writable(), c.writable);
    }
}

struct ValidityCase {
    const char* variable;
    Values values;
    bool valid;
};

TEST_F(ConfigurationRows, ValidityFollowsTheConfiguration) {
    // Validity is computed from the values in the session. For example, manu_relay_PID_Kp with
    // function 3 is invalid with relay number 0 but valid with 2, and selectors left by an earlier
    // case carry into the next.
    const std::vector<ValidityCase> cases{
        {"manu_output_lin_low_meas",
         {{"manu_output_select_type", 0}, {"manu_contact_number", 0}, {"manu_output_select_output", 1}},
         true},
        {"manu_output_lin_low_meas",
         {{"manu_output_select_type", 0}, {"manu_contact_number", 1}, {"manu_output_select_output", 1}},
         false},
        {"manu_output_lin_low_meas",
         {{"manu_output_select_type", 0}, {"manu_contact_number", 1}, {"manu_output_select_output", 0}},
         true},
        {"manu_output_lin_high_temp",
         {{"manu_output_select_output", 1},
          {"manu_output_select_type", 0},
          {"manu_output2_select_unit", 2},
          {"manu_contact_number", 1}},
         false},
        {"manu_output_lin_high_temp",
         {{"manu_output_select_output", 1},
          {"manu_output_select_type", 0},
          {"manu_output2_select_unit", 1},
          {"manu_contact_number", 1}},
         true},
        {"manu_relay_PID_Kp", {{"manu_relay_number", 0}, {"manu_relay_function", 3}}, false},
        {"manu_relay_PID_Kp", {{"manu_relay_number", 2}, {"manu_relay_function", 3}}, true},
        {"manu_relay_min_max", {{"manu_relay_number", 2}, {"manu_relay_function", 2}}, true},
        {"manu_relay_min_max", {{"manu_relay_number", 2}, {"manu_relay_function", 3}}, false},
        {"manu_relay_neutra_pulse_freq",
         {{"manu_relay_number", 4},
          {"manu_relay_function", 5},
          {"manu_relay_select_relay", 0},
          {"manu_relay_neutra_mode", 1}},
         true},
        {"manu_relay_clean_economy",
         {{"manu_relay_number", 4}, {"manu_relay_function", 5}, {"manu_relay_select_relay", 0}},
         false},
        {"manu_relay_clean_economy",
         {{"manu_relay_number", 4}, {"manu_relay_function", 5}, {"manu_relay_select_relay", 2}},
         true},
        {"manu_temperature_MTC_entry", {{"manu_mode", 0}, {"manu_temp_compensation", 1}}, false},
        {"manu_input_intusion_ampl", {{"current_input_enabled", 1}, {"manu_input_PID_control", 1}}, true},
        {"manu_input_switch_off_dir", {{"current_input_enabled", 1}, {"manu_input_control_switch", 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(describe(c.variable, c.values).valid(), c.valid);
    }
}

// ---- static attributes -----------------------------------------------------------------------

TEST_F(ConfigurationRows, TwinVariablesKeepTheirOwnClassesAndUnits) {
    // The two delay variables differ only in their class flags, 8 against 6, which shows that each
    // row keeps its own classes rather than sharing a twin's.
    const auto onDelay = describe("manu_relay_switch_on_delay");
    const auto offDelay = describe("manu_relay_switch_off_delay");
    EXPECT_EQ(onDelay.variable->classes->trueFlags(), (std::vector<std::int32_t>{8}));
    EXPECT_EQ(offDelay.variable->classes->trueFlags(), (std::vector<std::int32_t>{6}));
    EXPECT_EQ(onDelay.type().size, 2);
    // Only the neutral nominal value has a constant unit; the PID nominal value has none at all,
    // as opposed to an empty one.
    EXPECT_EQ(describe("manu_relay_neutra_nominal_value").variable->constantUnit, "pH|kt|.b.pH.e.");
    EXPECT_EQ(describe("manu_relay_PID_nominal_value").variable->constantUnit, std::nullopt);
}

TEST_F(ConfigurationRows, ActionsNameTheirMethods) {
    // This reads the RefList entries directly, and a null list gives an empty vector.
    const auto names = [](const host::Ref<host::IDDRefList>& list) {
        std::vector<std::string> result;
        if (list) {
            for (const auto& ref : std::static_pointer_cast<refhost::RefList>(list)->entries) {
                result.push_back(ref->Name());
            }
        }
        return result;
    };
    const auto mode = describe("manu_mode");
    EXPECT_EQ(names(mode.variable->postEdit), (std::vector<std::string>{"manu_mode_update"}));
    EXPECT_EQ(names(mode.variable->postWrite), (std::vector<std::string>{"manu_mode_post_write"}));
    // All three variables name the same post-edit method.
    for (const auto* shared : {"manu_input_control_switch", "manu_input_switch_off_dir", "manu_input_PID_control"}) {
        EXPECT_EQ(names(describe(shared).variable->postEdit),
                  (std::vector<std::string>{"send_manu_input_control_switch"}))
            << shared;
    }
    // The post-edit list is null, not an empty list.
    EXPECT_EQ(describe("manu_relay_enabled").variable->postEdit, nullptr);
}

// Every configuration variable has its row: a label, classes and a type.
TEST_F(ConfigurationRows, EveryConfigurationVariableIsDescribed) {
    const auto names = variables::variableNames();
    // Zero-based positions 46 through 127 are the 82 configuration rows, which are numbers 47 to
    // 128 in the registration list, between the configuration and service seams.
    for (std::size_t position = 46; position < 128; ++position) {
        const std::string name(names[position]);
        SCOPED_TRACE(name);
        const auto described = describe(name);
        EXPECT_TRUE(described.variable->label.has_value());
        EXPECT_FALSE(described.variable->classes->trueFlags().empty());
        EXPECT_TRUE(described.type().typeCode.has_value());
        // Exactly one read entry must be present in the handling, whatever its value.
        EXPECT_TRUE(described.variable->handling.count(host::handlingRead) == 1);
    }
}

}  // namespace
