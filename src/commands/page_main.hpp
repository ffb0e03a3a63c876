// Page 0x01 of the device's variable array, the members that commands 144 and
// 145 read and write there. The item arrays variable_array_main and
// unit_array_main list the same members, without the two re-reads.
#pragma once

#include <array>

#include "commands/record.hpp"

namespace commands::variable_array {

using enum Write;

// Rows aligned by hand: clang-format 14 cannot align table rows (AlignArrayOfStructures
// crashes on some of our files), so the tables are kept out of it.
// clang-format off
// Page 0x01.
//   transaction, page, index, value variable, unit item, write
inline constexpr std::array<ArrayMember, 62> pageMain{{
    {257,  0x01, 1,   "manu_meas_value_temperature",      "unit_deg",              same},
    {258,  0x01, 2,   "manu_mode",                        "unit_none",             same},
    {259,  0x01, 3,   "manu_connect_type",                "unit_none",             same},
    {260,  0x01, 4,   "manu_temp_sensor",                 "unit_none",             same},
    {261,  0x01, 5,   "manu_sensor_type",                 "unit_none",             same},
    {262,  0x01, 6,   "manu_damping_measure_value",       "unit_none",             same},
    {263,  0x01, 7,   "manu_frequency",                   "unit_none",             same},
    {264,  0x01, 2,   "manu_mode_cached",                 "unit_none",             readOnly},
    {272,  0x01, 16,  "manu_temp_compensation",           "unit_none",             same},
    {273,  0x01, 17,  "manu_temperature_MTC_entry",       "unit_deg",              same},
    {274,  0x01, 18,  "manu_temp_compensation_calib",     "unit_none",             same},
    {279,  0x01, 23,  "manu_analog_value",                "unit_mV",               same},
    {280,  0x01, 24,  "manu_temperature_process_entry",   "unit_deg",              unitDegC},
    {281,  0x01, 25,  "manu_temperature_offset",          "unit_deg",              unitDegC},
    {288,  0x01, 32,  "manu_output_select_output",        "unit_none",             same},
    {289,  0x01, 33,  "manu_output2_select_unit",         "unit_none",             same},
    {290,  0x01, 34,  "manu_output_select_type",          "unit_none",             same},
    {304,  0x01, 48,  "manu_relay_select_relay",          "unit_none",             same},
    {305,  0x01, 49,  "manu_relay_function",              "unit_none",             same},
    {306,  0x01, 50,  "manu_relay_enabled",               "unit_none",             same},
    {336,  0x01, 80,  "manu_input_control_switch",        "unit_none",             same},
    {337,  0x01, 81,  "manu_input_switch_off_delay",      "unit_sec",              same},
    {338,  0x01, 82,  "manu_input_switch_on_delay",       "unit_sec",              same},
    {339,  0x01, 83,  "manu_input_off_limit",             "unit_percent",          same},
    {340,  0x01, 84,  "manu_input_switch_off_dir",        "unit_none",             same},
    {341,  0x01, 85,  "manu_input_PID_control",           "unit_none",             same},
    {342,  0x01, 86,  "manu_input_intusion_ampl",         "unit_percent",          same},
    {352,  0x01, 96,  "manu_check_meas_electr_alarm",     "unit_none",             same},
    {353,  0x01, 97,  "manu_check_ref_electr_alarm",      "unit_none",             same},
    {354,  0x01, 98,  "manu_check_ref_electr_threshold",  "unit_kOhm",             same},
    {355,  0x01, 99,  "manu_check_IsFET_current",         "unit_mA",               same},
    {369,  0x01, 113, "manu_check_alarm_limit",           "unit_none",             same},
    {370,  0x01, 114, "manu_check_alarm_delay",           "unit_manu_alarm_delay", same},
    {371,  0x01, 115, "manu_check_lower_alarm_limit",     "unit_pH",               same},
    {372,  0x01, 116, "manu_check_upper_alarm_limit",     "unit_pH",               same},
    {373,  0x01, 117, "manu_check_proc_monitoring",       "unit_none",             same},
    {374,  0x01, 118, "manu_check_time_alarm_low",        "unit_min",              same},
    {375,  0x01, 119, "manu_check_time_alarm_top",        "unit_min",              same},
    {376,  0x01, 120, "manu_check_target_value",          "unit_pH",               same},
    {384,  0x01, 128, "phys_actual_error_code",           "unit_none",             same},
    {385,  0x01, 129, "manu_alarm_contact_type",          "unit_none",             same},
    {386,  0x01, 130, "manu_alarm_delay_unit",            "unit_none",             same},
    {387,  0x01, 131, "manu_alarm_delay",                 "unit_manu_alarm_delay", same},
    {388,  0x01, 132, "manu_alarm_error_code_select",     "unit_none",             same},
    {389,  0x01, 133, "manu_alarm_error_state",           "unit_none",             same},
    {390,  0x01, 134, "manu_alarm_contact_enabled",       "unit_none",             same},
    {391,  0x01, 135, "manu_alarm_current_enabled",       "unit_none",             same},
    {392,  0x01, 136, "manu_alarm_cleaning_trigger",      "unit_none",             same},
    {393,  0x01, 137, "manu_alarm_enable_code",           "unit_none",             same},
    {394,  0x01, 137, "manu_alarm_enable_code_for_check", "unit_none",             same},
    {400,  0x01, 144, "manu_hold_configuration",          "unit_none",             same},
    {401,  0x01, 145, "manu_hold_time",                   "unit_sec",              same},
    {402,  0x01, 146, "manu_s_version_enabled",           "unit_none",             same},
    {403,  0x01, 147, "manu_cleaning_function_enabled",   "unit_none",             same},
    {404,  0x01, 148, "manu_reset_device",                "unit_none",             same},
    {416,  0x01, 160, "phys_tag_desc",                    "unit_none",             same},
    {417,  0x01, 161, "phys_device_bus_address",          "unit_none",             same},
    {418,  0x01, 162, "manu_SW_version",                  "unit_none",             same},
    {419,  0x01, 163, "manu_Serial_No",                   "unit_none",             same},
    {422,  0x01, 166, "current_input_enabled",            "unit_none",             same},
    {424,  0x01, 168, "manu_contact_number",              "unit_none",             same},
    {425,  0x01, 169, "manu_relay_number",                "unit_none",             same},
}};
// clang-format on

// The two transactions that carry an index other than their low byte: they
// re-read an index into a second variable.
constexpr bool departs(const ArrayMember& m) { return m.transaction == 264 || m.transaction == 394; }

}  // namespace commands::variable_array
