// The online and offline menu trees and the menus the host finds by name, in
// registration order.
#include "menus/menu_tree.hpp"

#include <array>

#include "core/dispatch.hpp"

namespace menus {
namespace {

using core::eq;
using core::ne;

// The function groups that exist only in some configurations of the transmitter.
constexpr auto currentInputEnabled = eq("current_input_enabled", 1);
// Attached to group_check_menu and group_check_menu_offline only; the variable it reads,
// manu_s_version_enabled, is itself an entry of both service menus and of DTMUploadDownloadMenu.
constexpr auto sVersionEnabled = eq("manu_s_version_enabled", 1);
// Attached to group_contact_menu and group_contact_menu_offline only, and built with ne against 0
// where the other two conditions use eq against 1. In DTMUploadDownloadMenu the manu_relay_*
// entries carry no condition, unlike the manu_input_* entries there, each of which carries
// currentInputEnabled and follows current_input_enabled itself.
constexpr auto hasRelays = ne("manu_relay_number", 0);

// An absent label, distinct from an empty string; DTMUploadDownloadMenu, menu_Print_Online and
// menu_Print_Offline are the three rows that use it. Labels are kept as written, their
// "|"-separated language parts included; menu_Lock's is the one label that opens with a language
// tag, and nothing in this file splits any of them.
constexpr std::optional<std::string_view> noLabel = std::nullopt;

// 1. root_menu
constexpr Entry rootMenu[] = {
    menu("matrix_menu"),
    menu("device_data"),
};

// 2. hart_output
constexpr Entry hartOutput[] = {
    var("polling_address", DV),
    var("response_preambles"),
    var("burst_mode_select", DV),
    var("burst_command_number", DV),
};

// 3. offline_root_menu
constexpr Entry offlineRootMenu[] = {
    menu("matrix_menu_offline"),
    menu("device_data"),
};

// 4. device_data
constexpr Entry deviceData[] = {
    var("tag", DV),
    var("descriptor"),
    var("message"),
    var("date", DV),
    var("device_id", DV | RO),
    var("final_assembly_number", RO),
    var("write_protect", DV),
    var("universal_revision", DV),
    var("transmitter_revision", DV),
};

// 5. menu_status_display
constexpr Entry menuStatusDisplay[] = {
    var("xmtr_specific_status_0", DV),
    var("xmtr_specific_status_1", DV),
    var("xmtr_specific_status_2", DV),
    var("xmtr_specific_status_3", DV),
};

// 6. menu_pv_ranges
constexpr Entry menuPvRanges[] = {
    dynamicVariable(1, "UPPER_RANGE_VALUE", 4527),
    dynamicVariable(1, "LOWER_RANGE_VALUE", 4528),
    dynamicVariable(1, "PERCENT_RANGE", 4529),
};

// 7. matrix_menu
constexpr Entry matrixMenu[] = {
    menu("group_setup1_menu"),
    menu("group_setup2_menu"),
    menu("group_input_menu").onlyIf(currentInputEnabled),
    menu("group_output_menu"),
    menu("group_alarm_menu"),
    menu("group_check_menu").onlyIf(sVersionEnabled),
    menu("group_contact_menu").onlyIf(hasRelays),
    menu("group_service_menu"),
    menu("group_user_info_menu"),
};

// 8. matrix_menu_offline
constexpr Entry matrixMenuOffline[] = {
    menu("group_setup1_menu_offline"),
    menu("group_setup2_menu"),
    menu("group_input_menu").onlyIf(currentInputEnabled),
    menu("group_output_menu_offline"),
    menu("group_alarm_menu"),
    menu("group_check_menu_offline").onlyIf(sVersionEnabled),
    menu("group_contact_menu_offline").onlyIf(hasRelays),
    menu("group_service_menu_offline"),
    menu("group_user_info_menu"),
};

// 9. group_setup1_menu
constexpr Entry groupSetup1Menu[] = {
    var("manu_meas_value_main", DV), var("manu_meas_value_temperature", DV), var("manu_mode"),
    var("manu_connect_type"),        var("manu_damping_measure_value"),      var("manu_sensor_type"),
    var("manu_temp_sensor"),         var("manu_analog_value", DV),           var("manu_pv_process_entry"),
    var("manu_pv_offset"),
};

// 10. group_setup1_menu_offline
constexpr Entry groupSetup1MenuOffline[] = {
    var("manu_meas_value_main", DV), var("manu_meas_value_temperature", DV), var("manu_mode"),
    var("manu_connect_type"),        var("manu_damping_measure_value"),      var("manu_sensor_type"),
    var("manu_temp_sensor"),         var("manu_analog_value", DV),           var("manu_pv_process_entry", RO),
    var("manu_pv_offset", RO),
};

// 11. menu_manu_mode
constexpr Entry menuManuMode[] = {
    method("meth_manu_mode_pH"),
    method("meth_manu_mode_ORP_mV"),
    method("meth_manu_mode_ORP_proc"),
};

// 12. group_setup2_menu
constexpr Entry groupSetup2Menu[] = {
    var("manu_temp_compensation"),       var("manu_temperature_MTC_entry"),
    var("manu_temp_compensation_calib"), var("manu_temperature_process_entry", DV),
    var("manu_temperature_offset", DV),
};

// 13. group_input_menu
constexpr Entry groupInputMenu[] = {
    var("manu_input_control_switch"), var("manu_input_switch_off_delay"), var("manu_input_switch_on_delay"),
    var("manu_input_off_limit"),      var("manu_input_switch_off_dir"),   var("manu_input_PID_control"),
    var("manu_input_intusion_ampl"),
};

// 14. group_output_menu
constexpr Entry groupOutputMenu[] = {
    var("manu_output_select_output", DV), var("manu_output2_select_unit", DV),   var("manu_output_select_type", DV),
    var("manu_output_lin_current_range"), var("manu_output_lin_low_meas"),       var("manu_output_lin_low_temp"),
    var("manu_output_lin_high_meas"),     var("manu_output_lin_high_temp"),      var("manu_output_sim_value"),
    var("manu_output_tab_option", DV),    var("manu_output_tab_pair_count", DV), var("manu_output_tab_pair_select", DV),
    var("manu_output_tab_val_meas"),      var("manu_output_tab_val_temp"),       var("manu_output_tab_val_current"),
    var("manu_output_tab_status", DV),
};

// 15. group_output_menu_offline
constexpr Entry groupOutputMenuOffline[] = {
    var("manu_output_select_output", DV | RO),  var("manu_output2_select_unit", DV | RO),
    var("manu_output_select_type", DV | RO),    var("manu_output_lin_current_range", RO),
    var("manu_output_lin_low_meas", RO),        var("manu_output_lin_low_temp", RO),
    var("manu_output_lin_high_meas", RO),       var("manu_output_lin_high_temp", RO),
    var("manu_output_sim_value", RO),           var("manu_output_tab_option", DV | RO),
    var("manu_output_tab_pair_count", DV | RO), var("manu_output_tab_pair_select", DV | RO),
    var("manu_output_tab_val_meas", RO),        var("manu_output_tab_val_temp", RO),
    var("manu_output_tab_val_current", RO),     var("manu_output_tab_status", DV | RO),
};

// 16. group_contact_menu
constexpr Entry groupContactMenu[] = {
    var("manu_relay_select_relay", DV),
    var("manu_relay_function", DV),
    var("manu_relay_enabled", DV),
    var("manu_relay_pv_switch_on"),
    var("manu_relay_temp_switch_on"),
    var("manu_relay_pv_switch_off"),
    var("manu_relay_temp_switch_off"),
    var("manu_relay_switch_on_delay"),
    var("manu_relay_switch_off_delay"),
    var("manu_relay_pv_alarm_threshold"),
    var("manu_relay_temp_alarm_threshold"),
    var("manu_relay_min_max"),
    var("manu_relay_PID_nominal_value"),
    var("manu_relay_PID_Kp"),
    var("manu_relay_PID_Tn"),
    var("manu_relay_PID_Tv"),
    var("manu_relay_PID_charac"),
    var("manu_relay_PID_mode"),
    var("manu_relay_PID_pulse_period"),
    var("manu_relay_PID_pulse_freq"),
    var("manu_relay_PID_switch_on_min"),
    var("manu_relay_PID_basic_load"),
    var("manu_relay_PID_process_type"),
    var("manu_relay_timer_clean_time"),
    var("manu_relay_timer_pause_time"),
    var("manu_relay_timer_pause_time_min"),
    var("manu_relay_clean_start_pulse"),
    var("manu_relay_clean_start_time"),
    var("manu_relay_clean_time"),
    var("manu_relay_clean_after_time"),
    var("manu_relay_clean_cycles"),
    var("manu_relay_clean_time_pause"),
    var("manu_relay_clean_time_pause_min"),
    var("manu_relay_clean_economy"),
    var("manu_relay_neutra_nominal_value"),
    var("manu_relay_neutra_Kp"),
    var("manu_relay_neutra_Tn"),
    var("manu_relay_neutra_Tv"),
    var("manu_relay_neutra_mode"),
    var("manu_relay_neutra_pulse_period"),
    var("manu_relay_neutra_pulse_freq"),
    var("manu_relay_neutra_switch_on_min"),
    var("manu_relay_neutra_process_type"),
};

// 17. group_contact_menu_offline
constexpr Entry groupContactMenuOffline[] = {
    var("manu_relay_select_relay", DV | RO),
    var("manu_relay_function", DV | RO),
    var("manu_relay_enabled", DV | RO),
    var("manu_relay_pv_switch_on", RO),
    var("manu_relay_temp_switch_on", RO),
    var("manu_relay_pv_switch_off", RO),
    var("manu_relay_temp_switch_off", RO),
    var("manu_relay_switch_on_delay", RO),
    var("manu_relay_switch_off_delay", RO),
    var("manu_relay_pv_alarm_threshold", RO),
    var("manu_relay_temp_alarm_threshold", RO),
    var("manu_relay_min_max", RO),
    var("manu_relay_PID_nominal_value", RO),
    var("manu_relay_PID_Kp", RO),
    var("manu_relay_PID_Tn", RO),
    var("manu_relay_PID_Tv", RO),
    var("manu_relay_PID_charac", RO),
    var("manu_relay_PID_mode", RO),
    var("manu_relay_PID_pulse_period", RO),
    var("manu_relay_PID_pulse_freq", RO),
    var("manu_relay_PID_switch_on_min", RO),
    var("manu_relay_PID_basic_load", RO),
    var("manu_relay_PID_process_type", RO),
    var("manu_relay_timer_clean_time", RO),
    var("manu_relay_timer_pause_time", RO),
    var("manu_relay_timer_pause_time_min", RO),
    var("manu_relay_clean_start_pulse", RO),
    var("manu_relay_clean_start_time", RO),
    var("manu_relay_clean_time", RO),
    var("manu_relay_clean_after_time", RO),
    var("manu_relay_clean_cycles", RO),
    var("manu_relay_clean_time_pause", RO),
    var("manu_relay_clean_time_pause_min", RO),
    var("manu_relay_clean_economy", RO),
    var("manu_relay_neutra_nominal_value", RO),
    var("manu_relay_neutra_Kp", RO),
    var("manu_relay_neutra_Tn", RO),
    var("manu_relay_neutra_Tv", RO),
    var("manu_relay_neutra_mode", RO),
    var("manu_relay_neutra_pulse_period", RO),
    var("manu_relay_neutra_pulse_freq", RO),
    var("manu_relay_neutra_switch_on_min", RO),
    var("manu_relay_neutra_process_type", RO),
};

// 18. group_check_menu
constexpr Entry groupCheckMenu[] = {
    var("manu_check_meas_electr_alarm"),     var("manu_check_ref_electr_alarm"),
    var("manu_check_ref_electr_threshold"),  var("manu_check_IsFET_current"),
    var("manu_check_alarm_limit"),           var("manu_check_alarm_delay"),
    var("manu_check_lower_alarm_limit", RO), var("manu_check_upper_alarm_limit", RO),
    var("manu_check_proc_monitoring"),       var("manu_check_time_alarm_low"),
    var("manu_check_time_alarm_top"),        var("manu_check_target_value", RO),
};

// 19. group_check_menu_offline
constexpr Entry groupCheckMenuOffline[] = {
    var("manu_check_meas_electr_alarm"),     var("manu_check_ref_electr_alarm"),
    var("manu_check_ref_electr_threshold"),  var("manu_check_IsFET_current"),
    var("manu_check_alarm_limit"),           var("manu_check_alarm_delay"),
    var("manu_check_lower_alarm_limit", RO), var("manu_check_upper_alarm_limit", RO),
    var("manu_check_proc_monitoring"),       var("manu_check_time_alarm_low"),
    var("manu_check_time_alarm_top"),        var("manu_check_target_value", RO),
};

// 20. group_alarm_menu
constexpr Entry groupAlarmMenu[] = {
    var("phys_actual_error_code", DV),       var("manu_alarm_contact_type"),
    var("manu_alarm_delay_unit", DV),        var("manu_alarm_delay"),
    var("manu_alarm_error_code_select", DV), var("manu_alarm_error_state", DV),
    var("manu_alarm_contact_enabled", DV),   var("manu_alarm_current_enabled", DV),
    var("manu_alarm_cleaning_trigger", DV),
};

// 21. group_service_menu
constexpr Entry groupServiceMenu[] = {
    var("manu_hold_configuration"),    var("manu_hold_time"),
    var("manu_s_version_enabled", DV), var("manu_cleaning_function_enabled", DV),
    var("manu_Serial_No", DV),         var("manu_frequency"),
    var("manu_alarm_enable_code"),     var("manu_reset_device"),
    var("transmitter_type"),
};

// 22. group_service_menu_offline
constexpr Entry groupServiceMenuOffline[] = {
    var("manu_hold_configuration"),    var("manu_hold_time"),
    var("manu_s_version_enabled", DV), var("manu_cleaning_function_enabled", DV),
    var("manu_Serial_No", DV),         var("manu_frequency"),
    var("manu_alarm_enable_code"),     var("transmitter_type"),
};

// 23. menu_reset_device
constexpr Entry menuResetDevice[] = {
    method("meth_sensor_reset"),
    method("meth_general_reset"),
};

// 24. group_user_info_menu
constexpr Entry groupUserInfoMenu[] = {
    var("tag"),
    var("phys_device_bus_address", DV | RO),
    var("manu_SW_version", DV),
    var("manu_Serial_No", DV),
};

// 25. hot_key
constexpr Entry hotKey[] = {
    method("meth_access_device"),
    dynamicVariable(1, "DIGITAL_VALUE", 4939, DV | RO),
    dynamicVariable(2, "DIGITAL_VALUE", 4940, DV | RO),
    dynamicVariable(1, "ANALOG_VALUE", 4941, DV | RO),
    dynamicVariable(1, "PERCENT_RANGE", 4942, DV | RO),
    var("write_protect", DV | RO),
    var("manu_alarm_enable_code"),
};

// 26. upload_variables
constexpr Entry uploadVariables[] = {
    var("manu_alarm_enable_code"),
};

// 27. UPLOAD_MENU_DTM
constexpr Entry uploadMenuDtm[] = {
    var("tag"),
    var("descriptor"),
    var("message"),
    var("date"),
};

// 28. DTMUploadDownloadMenu
constexpr Entry dtmUploadDownloadMenu[] = {
    var("manu_alarm_enable_code", RO),
    var("manu_mode", RO),
    var("manu_sensor_type"),
    var("phys_device_bus_address", RO),
    var("polling_address", RO),
    var("tag"),
    var("message"),
    var("descriptor"),
    var("date"),
    var("manu_reset_device", RO),
    var("meas_value_units", RO),
    var("meas_sensor_units"),
    var("manu_output_tab_pair_count", RO),
    var("manu_output_tab_pair_select", RO),
    var("manu_output_tab_val_meas", RO),
    var("manu_output_tab_val_temp", RO),
    var("manu_output_tab_val_current", RO),
    var("manu_relay_function", RO),
    var("device_status", RO),
    var("manufacturer_id", RO),
    var("device_type", RO),
    var("request_preambles", RO),
    var("universal_revision", RO),
    var("transmitter_revision", RO),
    var("software_revision", RO),
    var("hardware_revision", RO),
    var("physical_signaling_code", RO),
    var("device_flags", RO),
    var("device_id", RO),
    var("write_protect", RO),
    var("private_label_distributor", RO),
    var("final_assembly_number"),
    var("xmtr_specific_status_0", RO),
    var("xmtr_specific_status_1", RO),
    var("xmtr_specific_status_2", RO),
    var("xmtr_specific_status_3", RO),
    var("response_preambles", RO),
    var("manu_meas_value_main", RO),
    var("manu_meas_value_temperature", RO),
    var("manu_connect_type"),
    var("manu_temp_sensor"),
    var("manu_damping_measure_value"),
    var("manu_frequency"),
    var("manu_analog_value", RO),
    var("manu_pv_process_entry", RO),
    var("manu_pv_offset", RO),
    var("manu_temp_compensation"),
    var("manu_temperature_MTC_entry"),
    var("manu_temp_compensation_calib", RO),
    var("manu_temperature_process_entry"),
    var("manu_temperature_offset"),
    var("current_input_enabled"),
    var("manu_input_control_switch").onlyIf(currentInputEnabled),
    var("manu_input_switch_off_delay").onlyIf(currentInputEnabled),
    var("manu_input_switch_on_delay").onlyIf(currentInputEnabled),
    var("manu_input_off_limit").onlyIf(currentInputEnabled),
    var("manu_input_switch_off_dir").onlyIf(currentInputEnabled),
    var("manu_input_PID_control").onlyIf(currentInputEnabled),
    var("manu_input_intusion_ampl").onlyIf(currentInputEnabled),
    var("manu_output_select_output", RO),
    var("manu_output2_select_unit", RO),
    var("manu_output_select_type", RO),
    var("manu_output_lin_current_range", RO),
    var("manu_output_lin_low_meas", RO),
    var("manu_output_lin_low_temp", RO),
    var("manu_output_lin_high_meas", RO),
    var("manu_output_lin_high_temp", RO),
    var("manu_output_sim_value", RO),
    var("manu_output_tab_option", RO),
    var("manu_output_tab_status", RO),
    var("manu_relay_select_relay", RO),
    var("manu_relay_enabled", RO),
    var("manu_relay_pv_switch_on", RO),
    var("manu_relay_temp_switch_on", RO),
    var("manu_relay_pv_switch_off", RO),
    var("manu_relay_temp_switch_off", RO),
    var("manu_relay_switch_on_delay", RO),
    var("manu_relay_switch_off_delay", RO),
    var("manu_relay_pv_alarm_threshold", RO),
    var("manu_relay_temp_alarm_threshold", RO),
    var("manu_relay_min_max", RO),
    var("manu_relay_PID_nominal_value", RO),
    var("manu_relay_PID_Kp", RO),
    var("manu_relay_PID_Tn", RO),
    var("manu_relay_PID_Tv", RO),
    var("manu_relay_PID_charac", RO),
    var("manu_relay_PID_mode", RO),
    var("manu_relay_PID_pulse_period", RO),
    var("manu_relay_PID_pulse_freq", RO),
    var("manu_relay_PID_switch_on_min", RO),
    var("manu_relay_PID_basic_load", RO),
    var("manu_relay_PID_process_type", RO),
    var("manu_relay_timer_clean_time", RO),
    var("manu_relay_timer_pause_time", RO),
    var("manu_relay_timer_pause_time_min", RO),
    var("manu_relay_clean_start_pulse", RO),
    var("manu_relay_clean_start_time", RO),
    var("manu_relay_clean_time", RO),
    var("manu_relay_clean_after_time", RO),
    var("manu_relay_clean_cycles", RO),
    var("manu_relay_clean_time_pause", RO),
    var("manu_relay_clean_time_pause_min", RO),
    var("manu_relay_clean_economy", RO),
    var("manu_relay_neutra_nominal_value", RO),
    var("manu_relay_neutra_Kp", RO),
    var("manu_relay_neutra_Tn", RO),
    var("manu_relay_neutra_Tv", RO),
    var("manu_relay_neutra_mode", RO),
    var("manu_relay_neutra_pulse_period", RO),
    var("manu_relay_neutra_pulse_freq", RO),
    var("manu_relay_neutra_switch_on_min", RO),
    var("manu_relay_neutra_process_type", RO),
    var("manu_alarm_delay_unit"),
    var("manu_check_IsFET_current", RO),
    var("manu_check_time_alarm_top"),
    var("manu_check_time_alarm_low"),
    var("manu_check_proc_monitoring"),
    var("manu_check_target_value", RO),
    var("manu_check_lower_alarm_limit", RO),
    var("manu_check_alarm_delay"),
    var("manu_check_upper_alarm_limit", RO),
    var("manu_check_ref_electr_threshold"),
    var("manu_check_ref_electr_alarm"),
    var("manu_s_version_enabled", RO),
    var("manu_check_alarm_limit"),
    var("phys_actual_error_code", RO),
    var("manu_alarm_contact_type"),
    var("manu_alarm_delay"),
    var("manu_check_meas_electr_alarm"),
    var("manu_alarm_error_state", RO),
    var("manu_alarm_contact_enabled"),
    var("manu_alarm_current_enabled"),
    var("manu_alarm_cleaning_trigger"),
    var("manu_alarm_error_code_select"),
    var("manu_hold_configuration"),
    var("manu_hold_time"),
    var("manu_cleaning_function_enabled", RO),
    var("manu_SW_version", RO),
    var("manu_Serial_No", RO),
    var("manu_contact_number", RO),
    var("manu_relay_number", RO),
    var("meas_analog_value", RO),
    var("meas_percent_range", RO),
    var("meas_upper_sensor_limit", RO),
    var("meas_lower_sensor_limit", RO),
    var("meas_minimum_span", RO),
    var("meas_sensor_serial_number", RO),
    var("meas_alarm_select", RO),
    var("meas_transfer_function", RO),
    var("meas_upper_range_value", RO),
    var("meas_lower_range_value", RO),
    var("meas_damping_value"),
};

// 29. __RIR__connection_menu
constexpr Entry connectionMenu[] = {
    dtmData("TAG"),
    dtmData("ADDRESSNr", RO),
    var("__RIR__DynAvailTime"),
    var("__RIR__StaticAvailTime"),
    var("__RIR__RefreshOnConnect"),
};

// 30. menu_Observe
constexpr Entry menuObserve[] = {
    var("meas_analog_value"),
    var("manu_meas_value_main"),
    var("manu_meas_value_temperature"),
};

// 31. menu_Diagnosis
constexpr Entry menuDiagnosis[] = {
    method("__RIR__ResetCCFMethod"), var("device_status"),          var("xmtr_specific_status_0"),
    var("xmtr_specific_status_1"),   var("xmtr_specific_status_2"), var("xmtr_specific_status_3"),
};

// 32. menu_Header
constexpr Entry menuHeader[] = {
    var("device_type"),       var("software_revision"),      var("tag"),           var("manu_meas_value_main"),
    var("meas_analog_value"), var("phys_actual_error_code"), var("write_protect"),
};

// 33. menu_Print_Online
constexpr Entry menuPrintOnline[] = {
    menu("matrix_menu"),
    menu("device_data"),
};

// 34. menu_Print_Offline
constexpr Entry menuPrintOffline[] = {
    menu("matrix_menu_offline"),
    menu("device_data"),
};

// 35. menu_Reset
constexpr Entry menuReset[] = {
    var("manu_reset_device"),
    method("meth_sensor_reset"),
    method("meth_general_reset"),
    method("master_reset_method"),
};

// 36. menu_Lock
constexpr Entry menuLock[] = {
    var("manu_alarm_enable_code"),
};

// 37. menu_Simulation
constexpr Entry menuSimulation[] = {
    var("manu_output_select_type", DV),
    var("manu_output_sim_value"),
};

// The registry menuTree hands out: 37 rows of name, label and entry table, in the order of the
// numbered tables above. Element type and count are deduced from the initializers, so a new row
// needs one line here and the count below. Both matrix menus share group_setup2_menu,
// group_input_menu, group_alarm_menu and group_user_info_menu. Offline twins differ thus: setup 1
// marks manu_pv_process_entry and manu_pv_offset RO, output and contact add RO to every entry,
// service drops manu_reset_device, and check lists the same entries as its online twin.
constexpr std::array menus = {
    MenuRow{"root_menu", "Online", rootMenu},
    MenuRow{"hart_output", "HART output|fr|Sortie HART|de|HART Ausgang|kt|.b.HART .e.syuturyoku", hartOutput},
    MenuRow{"offline_root_menu", "Offline", offlineRootMenu},
    MenuRow{"device_data", "Device data|de|Geraetedaten", deviceData},
    MenuRow{"menu_status_display", "Status|fr|Etat|de|Zustand|kt|sute-tasu", menuStatusDisplay},
    MenuRow{"menu_pv_ranges", "Limits|de|Grenzwerte", menuPvRanges},
    MenuRow{"matrix_menu", "Matrix group sel.|de|Matixgruppenwahl", matrixMenu},
    MenuRow{"matrix_menu_offline", "Matrix group sel.|de|Matixgruppenwahl", matrixMenuOffline},
    MenuRow{"group_setup1_menu", "Setup 1|de|Setup 1", groupSetup1Menu},
    MenuRow{"group_setup1_menu_offline", "Setup 1|de|Setup 1", groupSetup1MenuOffline},
    MenuRow{"menu_manu_mode", "Set oper.mode|de|Betriebsart einstellen", menuManuMode},
    MenuRow{"group_setup2_menu", "Setup 2|de|Setup 2", groupSetup2Menu},
    MenuRow{"group_input_menu", "Current input|de|Stromeingang", groupInputMenu},
    MenuRow{"group_output_menu", "Analog output|de|Stromausgang", groupOutputMenu},
    MenuRow{"group_output_menu_offline", "Analog output|de|Stromausgang", groupOutputMenuOffline},
    MenuRow{"group_contact_menu", "Contact|de|Kontakt", groupContactMenu},
    MenuRow{"group_contact_menu_offline", "Contact|de|Kontakt", groupContactMenuOffline},
    MenuRow{"group_check_menu", "Check", groupCheckMenu},
    MenuRow{"group_check_menu_offline", "Check", groupCheckMenuOffline},
    MenuRow{"group_alarm_menu", "Alarm", groupAlarmMenu},
    MenuRow{"group_service_menu", "Service", groupServiceMenu},
    MenuRow{"group_service_menu_offline", "Service", groupServiceMenuOffline},
    MenuRow{"menu_reset_device", "Default values|de|Werkswerte", menuResetDevice},
    MenuRow{"group_user_info_menu", "User information|de|Benutzerinformation", groupUserInfoMenu},
    MenuRow{"hot_key", "Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", hotKey},
    MenuRow{"upload_variables", "Write variables|de|Variablen", uploadVariables},
    MenuRow{"UPLOAD_MENU_DTM", "Offline", uploadMenuDtm},
    MenuRow{"DTMUploadDownloadMenu", noLabel, dtmUploadDownloadMenu},
    MenuRow{"__RIR__connection_menu", "Communication|de|Kommunikation", connectionMenu},
    MenuRow{"menu_Observe", "Observe", menuObserve},
    MenuRow{"menu_Diagnosis", "Diagnosis", menuDiagnosis},
    MenuRow{"menu_Header", "Header", menuHeader},
    MenuRow{"menu_Print_Online", noLabel, menuPrintOnline},
    MenuRow{"menu_Print_Offline", noLabel, menuPrintOffline},
    MenuRow{"menu_Reset", "Reset", menuReset},
    MenuRow{"menu_Lock", "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", menuLock},
    MenuRow{"menu_Simulation", "Simulation", menuSimulation},
};

// An immediately invoked lambda copies the row names out at compile time, so the list checked
// below always follows the array instead of a second hand-kept list; nothing else in this file
// reads menuNames.
constexpr auto menuNames = [] {
    // Sized from menus, and value-initialised so that no element is left unset inside the constant
    // expression.
    std::array<std::string_view, menus.size()> names{};
    for (std::size_t i = 0; i < menus.size(); ++i) {
        // Index i holds row i's name, so the names keep the rows' order.
        names[i] = menus[i].name;
    }
    return names;
}();
// Stops the build when a row is added or removed without changing 37 here, or when
// core::namesAreUnique rejects the names, for example a second row named device_data; the check
// costs nothing at run time.
static_assert(menuNames.size() == 37 && core::namesAreUnique(menuNames));

}  // namespace

// A view of the static array, valid for the whole run, in registration order. Rows such as
// hart_output, menu_status_display, menu_pv_ranges, menu_manu_mode, menu_reset_device and hot_key
// are the target of no menu() entry in this file, so this list is the only way to them from here.
std::span<const MenuRow> menuTree() { return menus; }

}  // namespace menus
