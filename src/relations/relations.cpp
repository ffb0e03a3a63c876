// The refresh and unit relations: which variables the host reads again after
// a write, and which variable gives the unit of which others.
#include "relations/relations.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "core/dispatch.hpp"
#include "core/inline_list.hpp"
#include "core/registration.hpp"
#include "variables/registry.hpp"

namespace relations {
namespace {

using Names = std::span<const std::string_view>;

// ---- the lists that several relations share -------------------------------------

constexpr std::string_view outputTypeDependents[] = {
    "manu_output_lin_current_range", "manu_output_lin_low_meas",   "manu_output_lin_low_temp",
    "manu_output_lin_high_meas",     "manu_output_lin_high_temp",  "manu_output_sim_value",
    "manu_output_tab_option",        "manu_output_tab_pair_count", "manu_output_tab_pair_select",
    "manu_output_tab_val_meas",      "manu_output_tab_val_temp",   "manu_output_tab_val_current",
    "manu_output_tab_status",
};

// outputTypeDependents in the same order, with manu_output_select_type placed before them.
constexpr std::string_view outputUnitDependents[] = {
    "manu_output_select_type",     "manu_output_lin_current_range", "manu_output_lin_low_meas",
    "manu_output_lin_low_temp",    "manu_output_lin_high_meas",     "manu_output_lin_high_temp",
    "manu_output_sim_value",       "manu_output_tab_option",        "manu_output_tab_pair_count",
    "manu_output_tab_pair_select", "manu_output_tab_val_meas",      "manu_output_tab_val_temp",
    "manu_output_tab_val_current", "manu_output_tab_status",
};

// outputUnitDependents with manu_output2_select_unit placed before them, so each list extends the
// previous one by one name at the front.
constexpr std::string_view outputSelectDependents[] = {
    "manu_output2_select_unit",   "manu_output_select_type",     "manu_output_lin_current_range",
    "manu_output_lin_low_meas",   "manu_output_lin_low_temp",    "manu_output_lin_high_meas",
    "manu_output_lin_high_temp",  "manu_output_sim_value",       "manu_output_tab_option",
    "manu_output_tab_pair_count", "manu_output_tab_pair_select", "manu_output_tab_val_meas",
    "manu_output_tab_val_temp",   "manu_output_tab_val_current", "manu_output_tab_status",
};

// Every relay setting that follows the relay function. It is used both by its own relation and as
// the tail of relaySelectDependents.
constexpr std::string_view relayFunctionDependents[] = {
    "manu_relay_enabled",
    "manu_relay_pv_switch_on",
    "manu_relay_temp_switch_on",
    "manu_relay_pv_switch_off",
    "manu_relay_temp_switch_off",
    "manu_relay_switch_on_delay",
    "manu_relay_switch_off_delay",
    "manu_relay_pv_alarm_threshold",
    "manu_relay_temp_alarm_threshold",
    "manu_relay_min_max",
    "manu_relay_PID_nominal_value",
    "manu_relay_PID_Kp",
    "manu_relay_PID_Tn",
    "manu_relay_PID_Tv",
    "manu_relay_PID_charac",
    "manu_relay_PID_mode",
    "manu_relay_PID_pulse_period",
    "manu_relay_PID_pulse_freq",
    "manu_relay_PID_switch_on_min",
    "manu_relay_PID_basic_load",
    "manu_relay_PID_process_type",
    "manu_relay_timer_clean_time",
    "manu_relay_timer_pause_time",
    "manu_relay_timer_pause_time_min",
    "manu_relay_clean_start_pulse",
    "manu_relay_clean_start_time",
    "manu_relay_clean_time",
    "manu_relay_clean_after_time",
    "manu_relay_clean_cycles",
    "manu_relay_clean_time_pause",
    "manu_relay_clean_time_pause_min",
    "manu_relay_clean_economy",
    "manu_relay_neutra_nominal_value",
    "manu_relay_neutra_Kp",
    "manu_relay_neutra_Tn",
    "manu_relay_neutra_Tv",
    "manu_relay_neutra_mode",
    "manu_relay_neutra_pulse_period",
    "manu_relay_neutra_pulse_freq",
    "manu_relay_neutra_switch_on_min",
    "manu_relay_neutra_process_type",
};

// The relay selector refreshes the function and everything that follows the function.
constexpr auto relaySelectDependents = [] {
    // One slot more than the function dependents. Slot 0 holds manu_relay_function.
    std::array<std::string_view, 1 + std::size(relayFunctionDependents)> names{"manu_relay_function"};
    // Copies the dependents into slots 1 and up, keeping their order.
    std::copy(std::begin(relayFunctionDependents), std::end(relayFunctionDependents), std::next(names.begin()));
    // Built at compile time, so it converts to a span just like the plain arrays.
    return names;
}();

// The check settings, appended whole to refreshedByMain.
constexpr std::string_view checkVariables[] = {
    "manu_check_meas_electr_alarm", "manu_check_ref_electr_alarm",  "manu_check_ref_electr_threshold",
    "manu_check_IsFET_current",     "manu_check_alarm_limit",       "manu_check_alarm_delay",
    "manu_check_lower_alarm_limit", "manu_check_upper_alarm_limit", "manu_check_proc_monitoring",
    "manu_check_time_alarm_low",    "manu_check_time_alarm_top",    "manu_check_target_value",
};

// Fifteen names. The unit relation uses all of them; refreshedByMain takes only the first twelve.
constexpr std::string_view measValueDependents[] = {
    "manu_meas_value_main",          "manu_output_lin_low_meas",     "manu_output_lin_high_meas",
    "manu_output_tab_val_meas",      "manu_relay_pv_switch_on",      "manu_relay_pv_switch_off",
    "manu_relay_pv_alarm_threshold", "manu_relay_PID_nominal_value", "meas_upper_range_value",
    "meas_lower_range_value",        "manu_pv_process_entry",        "manu_pv_offset",
    "manu_check_lower_alarm_limit",  "manu_check_upper_alarm_limit", "manu_check_target_value",
};

// ---- refresh_main ---------------------------------------------------------------

// Variables that `refresh_main` leaves out of its first part: identity and
// code tables, the values its triggers change themselves, access codes and
// host-internal variables.
constexpr std::array<std::string_view, 54> notRefreshedByMain{
    "manu_mode_cached",
    "__RIR__abort_process",
    "unique_device_type_code",
    "rosemount_model_code",
    "rosemount_analytical_model_code",
    "kayray_model_code",
    "micro_motion_model_code",
    "units_code",
    "transfer_function_code",
    "material_code",
    "alarm_selection_code",
    "write_protect_code",
    "company_identification_code",
    "burst_mode_control_code",
    "physical_signaling_codes",
    "flag_assignment",
    "operating_mode_code",
    "analog_output_numbers_code",
    "response_code",
    "comm_status",
    "device_status",
    "manufacturer_id",
    "request_preambles",
    "universal_revision",
    "transmitter_revision",
    "software_revision",
    "hardware_revision",
    "physical_signaling_code",
    "device_flags",
    "device_id",
    "polling_address",
    "tag",
    "message",
    "descriptor",
    "date",
    "write_protect",
    "private_label_distributor",
    "final_assembly_number",
    "manu_mode",
    "manu_temp_sensor",
    "manu_sensor_type",
    "manu_alarm_enable_code_backup",
    "manu_alarm_enable_code",
    "manu_alarm_enable_code_for_check",
    "manu_reset_device",
    "current_input_enabled",
    "dummy_menu_entry",
    "transmitter_type",
    "__RIR__PatchRev",
    "__RIR__FDTLogingLocation",
    "__RIR__DynAvailTime",
    "__RIR__StaticAvailTime",
    "__RIR__RefreshOnConnect",
    "__RIR__InterfaceVersion",
};
// The size 54 is fixed, and the names must be distinct.
static_assert(core::namesAreUnique(notRefreshedByMain));

// (a) every variable in registration order but the excluded ones, then
// (b) the output dependents, (c) the check variables, (d) the relay
// dependents and (e) the first twelve variables measured in the PV unit.
const std::vector<std::string_view>& refreshedByMain() {
    // Built on the first call and kept for the program's lifetime. Static local initialisation
    // happens once, even with concurrent callers.
    static const std::vector<std::string_view> names = [] {
        // Filled in the order given by the comment above.
        std::vector<std::string_view> list;
        // Registration order of the variable registry.
        for (const auto name : variables::variableNames()) {
            // Linear search through the 54 exclusions for each variable.
            if (std::find(std::begin(notRefreshedByMain), std::end(notRefreshedByMain), name) ==
                std::end(notRefreshedByMain)) {
                // Kept in registry order.
                list.push_back(name);
            }
        }
        // Takes any of the shared arrays as a span and appends it unchanged. Names already kept in
        // part (a) are not checked, so a name can appear twice.
        const auto append = [&list](Names part) { list.insert(list.end(), part.begin(), part.end()); };
        // Part (b), the output dependents.
        append(outputTypeDependents);
        // Part (c), the check variables.
        append(checkVariables);
        // Part (d), the relay function dependents.
        append(relayFunctionDependents);
        // Part (e). The first twelve end at manu_pv_offset; the three check names left out are
        // already in checkVariables.
        append(Names(measValueDependents).first(12));
        // The complete list, copied once into the static.
        return list;
    }();
    // The same vector is returned on every call.
    return names;
}

// ---- the relations ------------------------------------------------------------------

// A relation's list: a few names written in the row, or a list shared with other relations.
class NameList {
public:
    // Inline form for braced lists in a row. Its capacity is five names, and the longest inline
    // list in the rows has five.
    constexpr NameList(std::initializer_list<std::string_view> names) : inline_(names) {}
    // Implicit on purpose, so that a row can name a shared array directly instead of copying it.
    template <class Shared>
    requires std::convertible_to<const Shared&, Names>
    constexpr NameList(const Shared& shared)  // NOLINT(google-explicit-constructor)
        : shared_(shared) {}

    // names() decides between the two sources.
    [[nodiscard]] constexpr Names names() const {
        // An empty shared span selects the inline names. A row built from a shared list has no
        // inline names.
        return shared_.empty() ? Names(inline_.begin(), inline_.size()) : shared_;
    }

private:
    // Holds the braced names when no shared list is given.
    core::InlineList<std::string_view, 5> inline_{};
    // Empty unless the row names a shared list, whose storage is static.
    Names shared_{};
};

// Writing any trigger makes the host read every refreshed variable again.
struct RefreshRow {
    // Registered name, also the search key for findRow.
    std::string_view name;
    // Variables whose write starts the refresh.
    NameList triggers;
    // Variables the host reads again.
    NameList refreshed;
};

// One unit variable whose value gives the unit of each dependent.
struct UnitRow {
    // Registered name, also the search key for findRow.
    std::string_view name;
    // Variable that holds the unit.
    std::string_view unitVariable;
    // Variables shown in that unit.
    NameList dependents;
};

using RelationRow = std::variant<RefreshRow, UnitRow>;

// Every relation in registration order, refresh and unit relations interleaved.
const std::vector<RelationRow>& relationRows() {
    // Built on the first call. Building it calls refreshedByMain, which reads the variable
    // registry, so the registry's names must already be there.
    static const std::vector<RelationRow> rows = {
        RefreshRow{"refresh_after_reset", {"manu_reset_device"}, {"manu_alarm_enable_code"}},
        UnitRow{"units_sensor_units",
                "meas_sensor_units",
                {"meas_upper_sensor_limit", "meas_lower_sensor_limit", "meas_minimum_span"}},
        UnitRow{"units_meas_value", "meas_value_units", measValueDependents},
        RefreshRow{"refresh_manu_pv_process_entry", {"manu_pv_process_entry"}, {"manu_pv_offset"}},
        RefreshRow{"refresh_manu_pv_offset", {"manu_pv_offset"}, {"manu_pv_process_entry"}},
        RefreshRow{"refresh_manu_sensor_type", {"manu_sensor_type"}, {"manu_check_meas_electr_alarm"}},
        RefreshRow{"refresh_manu_temp_compensation", {"manu_temp_compensation"}, {"manu_temp_compensation_calib"}},
        RefreshRow{
            "refresh_manu_temperature_process_entry", {"manu_temperature_process_entry"}, {"manu_temperature_offset"}},
        RefreshRow{"refresh_manu_temperature_offset", {"manu_temperature_offset"}, {"manu_temperature_process_entry"}},
        RefreshRow{"refresh_manu_output_select_output", {"manu_output_select_output"}, outputSelectDependents},
        RefreshRow{"refresh_manu_output2_select_unit", {"manu_output2_select_unit"}, outputUnitDependents},
        RefreshRow{"refresh_manu_output_select_type", {"manu_output_select_type"}, outputTypeDependents},
        RefreshRow{"refresh_manu_output_tab_option",
                   {"manu_output_tab_option"},
                   {"manu_output_tab_pair_select", "manu_output_tab_status"}},
        RefreshRow{"refresh_manu_output_tab_pair_count",
                   {"manu_output_tab_pair_count"},
                   {"manu_output_tab_pair_select", "manu_output_tab_val_meas", "manu_output_tab_val_temp",
                    "manu_output_tab_val_current", "manu_output_tab_status"}},
        RefreshRow{"refresh_manu_output_tab_pair_select",
                   {"manu_output_tab_pair_select"},
                   {"manu_output_tab_option", "manu_output_tab_val_meas", "manu_output_tab_val_temp",
                    "manu_output_tab_val_current", "manu_output_tab_status"}},
        RefreshRow{"refresh_manu_output_tab_status",
                   {"manu_output_tab_val_meas", "manu_output_tab_val_temp", "manu_output_tab_val_current"},
                   {"manu_output_tab_status"}},
        RefreshRow{"refresh_manu_relay_select_relay", {"manu_relay_select_relay"}, relaySelectDependents},
        RefreshRow{"refresh_manu_relay_function", {"manu_relay_function"}, relayFunctionDependents},
        RefreshRow{"refresh_manu_relay_pv_switch_on", {"manu_relay_pv_switch_on"}, {"manu_relay_min_max"}},
        RefreshRow{"refresh_manu_relay_pv_switch_off", {"manu_relay_pv_switch_off"}, {"manu_relay_min_max"}},
        RefreshRow{"refresh_manu_relay_temp_switch_on", {"manu_relay_temp_switch_on"}, {"manu_relay_min_max"}},
        RefreshRow{"refresh_manu_relay_temp_switch_off", {"manu_relay_temp_switch_off"}, {"manu_relay_min_max"}},
        UnitRow{"units_manu_alarm_delay", "manu_alarm_delay_unit", {"manu_alarm_delay", "manu_check_alarm_delay"}},
        RefreshRow{"refresh_manu_alarm_error_code_select",
                   {"manu_alarm_error_code_select"},
                   {"manu_alarm_error_state", "manu_alarm_contact_enabled", "manu_alarm_current_enabled",
                    "manu_alarm_cleaning_trigger"}},
        RefreshRow{"refresh_main", {"manu_temp_sensor", "manu_sensor_type", "manu_reset_device"}, refreshedByMain()},
    };
    // The same vector is returned on every call.
    return rows;
}

// Reads the name from whichever alternative the row holds.
std::string_view nameOf(const RelationRow& row) {
    // Both alternatives have a name field, so one generic lambda serves both.
    return std::visit([](const auto& relation) { return relation.name; }, row);
}

// The row of that name and kind, or null.
template <class Row>
const Row* findRow(const std::string& name) {
    // Linear scan in registration order.
    for (const auto& row : relationRows()) {
        // Null when the row is of the other kind, so a unit name never matches a refresh lookup,
        // and vice versa.
        const auto* relation = std::get_if<Row>(&row);
        // The first row with that name and kind wins.
        if (relation != nullptr && relation->name == name) {
            // Points into the static vector, so the pointer stays valid.
            return relation;
        }
    }
    // No row of that kind has this name.
    return nullptr;
}

}  // namespace

// Registers each relation in row order with a new object of its kind and adds it to relationList.
// The contents come later from the describe functions.
void registerRelations(host::IComponentModel& model, host::IDDRefList& relationList) {
    // Factory for the new relation objects.
    auto& objects = model.Objects();
    // Row order, which is the order of the relation list.
    for (const auto& row : relationRows()) {
        // Decides which object and kind to register.
        if (std::holds_alternative<RefreshRow>(row)) {
            // A new refresh relation, registered under the row's name.
            core::registerItem(model, objects.newRefreshRelation(), nameOf(row), host::kindRefreshRelation,
                               &relationList);
        } else {
            // Otherwise the row holds a unit relation.
            core::registerItem(model, objects.newUnitRelation(), nameOf(row), host::kindUnitRelation, &relationList);
        }
    }
}

// The kernel is not used. A name that is not a refresh row leaves obj untouched.
void describeRefreshRelation(host::IKernel& /*kernel*/, host::IComponentModel& model, const std::string& name,
                             host::Ref<host::IDDRefreshRelation>& obj) {
    // Only refresh rows match.
    const auto* row = findRow<RefreshRow>(name);
    // Not a refresh relation.
    if (row == nullptr) {
        // Nothing is filled.
        return;
    }
    // The relation object to fill.
    auto& relation = host::use(obj, "refresh relation");
    // Factory for the lists and references.
    auto& objects = model.Objects();
    // Installs a new list of refreshed items.
    relation.put_RefreshItems(objects.newItemRefList());
    // Reads the installed list back before adding to it.
    auto& refreshed = host::use(relation.get_RefreshItems(), "refresh list");
    // Inline names or a shared list, in their given order.
    for (const auto variable : row->refreshed.names()) {
        // Each refreshed name is referenced as a variable.
        refreshed.Add(core::newRef(objects, variable, host::kindVariable));
    }
    // Installs a new trigger list.
    relation.put_TriggerItems(objects.newItemRefList());
    // Reads the trigger list back.
    auto& triggers = host::use(relation.get_TriggerItems(), "trigger list");
    // The variables whose write starts the refresh.
    for (const auto variable : row->triggers.names()) {
        // Triggers are referenced as variables too.
        triggers.Add(core::newRef(objects, variable, host::kindVariable));
    }
}

// Same pattern as describeRefreshRelation, for unit rows.
void describeUnitRelation(host::IKernel& /*kernel*/, host::IComponentModel& model, const std::string& name,
                          host::Ref<host::IDDUnitRelation>& obj) {
    // Only unit rows match.
    const auto* row = findRow<UnitRow>(name);
    // Not a unit relation.
    if (row == nullptr) {
        // obj is left unchanged.
        return;
    }
    // The relation object to fill.
    auto& relation = host::use(obj, "unit relation");
    // Factory for the list and references.
    auto& objects = model.Objects();
    // The variable that holds the unit, referenced as a variable.
    relation.put_UnitVariable(core::newRef(objects, row->unitVariable, host::kindVariable));
    // Installs a new dependent list.
    relation.put_DependentItems(objects.newItemRefList());
    // Reads the dependent list back before adding.
    auto& dependents = host::use(relation.get_DependentItems(), "dependent list");
    // The dependents in the row's order.
    for (const auto variable : row->dependents.names()) {
        // Each dependent is added as a variable reference.
        dependents.Add(core::newRef(objects, variable, host::kindVariable));
    }
}

}  // namespace relations
