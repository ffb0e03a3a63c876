#include "sim/plausible_values.hpp"

namespace sim {

// Values a transmitter of this kind leaves the factory with, for the
// parameters whose description gives no default (or a default that is no
// entry of the variable). Measured values are not here: the device computes
// them (see Transmitter::updateMeasurement). The identity (device id,
// revisions, preambles, tag, polling address) comes from the start options.
const std::map<std::string, refhost::Variant>& plausibleValues() {
    using V = refhost::Variant;
    static const std::map<std::string, V> values{
        // Universal texts and numbers.
        {"message", V("SIMULATED PH/ORP TRANSMITTER")},
        {"descriptor", V("PH/ORP ANALYSER")},
        {"date", V("2024-01-15")},
        {"final_assembly_number", V(std::int32_t{100201})},
        {"device_flags", V(std::int32_t{0})},
        {"xmtr_specific_status_0", V(std::int32_t{0})},
        {"xmtr_specific_status_1", V(std::int32_t{0})},
        {"xmtr_specific_status_2", V(std::int32_t{0})},
        {"xmtr_specific_status_3", V(std::int32_t{0})},
        // The primary value's sensor and range (pH: 0 to 14 on the loop).
        {"meas_sensor_serial_number", V(std::int32_t{4711})},
        {"meas_upper_range_value", V(14.0F)},
        {"meas_lower_range_value", V(0.0F)},
        {"meas_damping_value", V(2.0F)},
        {"meas_minimum_span", V(1.0F)},
        // The measuring mode: the description's default (ORP %) does not fit a
        // pH analyser, and the general reset returns the device to pH as well.
        {"manu_mode", V(std::int32_t{0})},
        // Measurement and temperature.
        {"manu_damping_measure_value", V(std::int32_t{5})},
        {"manu_pv_process_entry", V(7.0F)},
        {"manu_pv_offset", V(0.0F)},
        {"manu_temperature_MTC_entry", V(25.0F)},
        {"manu_temperature_process_entry", V(25.0F)},
        {"manu_temperature_offset", V(0.0F)},
        // Current input.
        {"current_input_enabled", V(std::int32_t{1})},
        {"manu_input_switch_off_delay", V(std::int32_t{10})},
        {"manu_input_switch_on_delay", V(std::int32_t{10})},
        {"manu_input_off_limit", V(std::int32_t{50})},
        {"manu_input_intusion_ampl", V(std::int32_t{50})},
        // Outputs: two current outputs, the first linear over the pH range.
        {"manu_contact_number", V(std::int32_t{1})},
        {"manu_output_select_output", V(std::int32_t{0})},
        {"manu_output_select_type", V(std::int32_t{0})},
        {"manu_output_lin_low_meas", V(0.0F)},
        {"manu_output_lin_high_meas", V(14.0F)},
        {"manu_output_lin_low_temp", V(0.0F)},
        {"manu_output_lin_high_temp", V(100.0F)},
        {"manu_output_sim_value", V(12.0F)},
        {"manu_output_tab_pair_count", V(std::int32_t{2})},
        {"manu_output_tab_pair_select", V(std::int32_t{1})},
        {"manu_output_tab_val_meas", V(7.0F)},
        {"manu_output_tab_val_temp", V(25.0F)},
        {"manu_output_tab_val_current", V(12.0F)},
        // Relays: four, each a limit contact on the primary value.
        {"manu_relay_number", V(std::int32_t{4})},
        {"manu_relay_select_relay", V(std::int32_t{0})},
        {"manu_relay_function", V(std::int32_t{1})},
        {"manu_relay_enabled", V(std::int32_t{1})},
        {"manu_relay_pv_switch_on", V(8.5F)},
        {"manu_relay_pv_switch_off", V(8.0F)},
        {"manu_relay_temp_switch_on", V(40.0F)},
        {"manu_relay_temp_switch_off", V(35.0F)},
        {"manu_relay_switch_on_delay", V(std::int32_t{5})},
        {"manu_relay_switch_off_delay", V(std::int32_t{5})},
        {"manu_relay_pv_alarm_threshold", V(10.0F)},
        {"manu_relay_temp_alarm_threshold", V(60.0F)},
        {"manu_relay_PID_nominal_value", V(7.0F)},
        {"manu_relay_PID_Kp", V(1.0F)},
        {"manu_relay_PID_Tn", V(10.0F)},
        {"manu_relay_PID_Tv", V(1.0F)},
        {"manu_relay_PID_pulse_period", V(10.0F)},
        {"manu_relay_PID_pulse_freq", V(std::int32_t{120})},
        {"manu_relay_PID_switch_on_min", V(0.5F)},
        {"manu_relay_PID_basic_load", V(std::int32_t{0})},
        {"manu_relay_timer_clean_time", V(std::int32_t{30})},
        {"manu_relay_timer_pause_time", V(std::int32_t{60})},
        {"manu_relay_timer_pause_time_min", V(std::int32_t{60})},
        {"manu_relay_clean_start_time", V(std::int32_t{0})},
        {"manu_relay_clean_time", V(std::int32_t{30})},
        {"manu_relay_clean_after_time", V(std::int32_t{10})},
        {"manu_relay_clean_cycles", V(std::int32_t{1})},
        {"manu_relay_clean_time_pause", V(std::int32_t{60})},
        {"manu_relay_clean_time_pause_min", V(std::int32_t{60})},
        {"manu_relay_clean_economy", V(std::int32_t{0})},
        {"manu_relay_neutra_nominal_value", V(7.0F)},
        {"manu_relay_neutra_Kp", V(1.0F)},
        {"manu_relay_neutra_Tn", V(10.0F)},
        {"manu_relay_neutra_Tv", V(1.0F)},
        {"manu_relay_neutra_pulse_period", V(10.0F)},
        {"manu_relay_neutra_pulse_freq", V(std::int32_t{120})},
        {"manu_relay_neutra_switch_on_min", V(0.5F)},
        // Checks and alarms.
        {"manu_check_ref_electr_threshold", V(10.0F)},
        {"manu_check_IsFET_current", V(0.5F)},
        {"manu_check_alarm_delay", V(std::int32_t{60})},
        {"manu_check_lower_alarm_limit", V(2.0F)},
        {"manu_check_upper_alarm_limit", V(12.0F)},
        {"manu_check_time_alarm_low", V(std::int32_t{60})},
        {"manu_check_time_alarm_top", V(std::int32_t{60})},
        {"manu_check_target_value", V(7.0F)},
        {"phys_actual_error_code", V(std::int32_t{0})},
        {"manu_alarm_delay", V(std::int32_t{10})},
        {"manu_alarm_error_code_select", V(std::int32_t{8})},
        {"manu_hold_time", V(std::int32_t{10})},
        // Service data: firmware 2.50, a serial number of the simulator's own.
        {"manu_SW_version", V(std::int32_t{250})},
        {"manu_Serial_No", V("SIM00000001")},
        {"manu_reset_device", V(std::int32_t{0})},
    };
    return values;
}

}  // namespace sim
