// The 23 universal and common-practice commands: one transaction (number 0)
// each, request and reply data in wire order. Fields written as
// dynamic(element, member, position) reach their variable through the item
// array dynamic_variables and are resolved at each description.
#include <algorithm>
#include <array>

#include "commands/record.hpp"
#include "commands/response_codes.hpp"
#include "core/dispatch.hpp"

namespace commands {
namespace {

using host::operationCommand;
using host::operationRead;
using host::operationWrite;
using enum Rc;

// Commands 0 and 11 answer with the same identity.
constexpr Fields uniqueIdentifier{
    constant(254),
    var("manufacturer_id"),
    var("device_type"),
    var("request_preambles"),
    var("universal_revision"),
    var("transmitter_revision"),
    var("software_revision"),
    var("hardware_revision", 0xF8),        // shares the byte: upper five bits
    var("physical_signaling_code", 0x07),  //            lower three bits
    var("device_flags"),
    var("device_id"),
};

// Rows aligned by hand: clang-format 14 cannot align table rows (AlignArrayOfStructures
// crashes on some of our files), so the tables are kept out of it.
// clang-format off
constexpr std::array<StandardCommand, 23> catalogue{{
    {"read_unique_identifier", 0, operationRead,
     {},
     uniqueIdentifier,
     {R01, R08, R21}},
    {"read_pv", 1, operationRead,
     {},
     {dynamic(1, "DIGITAL_UNITS", univ5(668, 94)), dynamic(1, "DIGITAL_VALUE", univ5(668, 132))},
     {R01, R02, R06, R08, R09, R13, R21}},
    {"read_pv_current_and_percent_range", 2, operationRead,
     {},
     {dynamic(1, "ANALOG_VALUE", univ5(694, 94)), dynamic(1, "PERCENT_RANGE", univ5(694, 131))},
     {R01, R08, R13, R21}},
    {"read_dynamic_variables_and_pv_current", 3, operationRead,
     {},
     {dynamic(1, "ANALOG_VALUE", device(324, 64)),
      dynamic(1, "DIGITAL_UNITS", device(325, 64)), dynamic(1, "DIGITAL_VALUE", device(325, 102)),
      dynamic(2, "DIGITAL_UNITS", device(326, 64)), dynamic(2, "DIGITAL_VALUE", device(326, 102))},
     {R01, R02, R06, R08, R09, R13, R21}},
    {"write_polling_address", 6, operationWrite,
     {var("polling_address")},
     {var("polling_address")},
     {R01, R03, R06, R08, R10, R21}},
    {"read_unique_identifier_with_tag", 11, operationCommand,
     {var("tag")},
     uniqueIdentifier,
     {R01, R06, R08, R21}},
    {"read_message", 12, operationRead,
     {},
     {var("message")},
     {R01, R08, R21}},
    {"read_tag_descriptor_date", 13, operationRead,
     {},
     {var("tag"), var("descriptor"), var("date")},
     {R01, R08, R21}},
    {"read_pv_sensor_info", 14, operationRead,
     {},
     {dynamic(1, "SENSOR_SERIAL_NUMBER", univ5(928, 64)), dynamic(1, "SENSOR_UNITS", univ5(928, 109)),
      dynamic(1, "UPPER_SENSOR_LIMIT", univ5(929, 64)), dynamic(1, "LOWER_SENSOR_LIMIT", univ5(929, 107)),
      dynamic(1, "MINIMUM_SPAN", univ5(930, 64))},
     {R01, R08, R21}},
    {"read_pv_output_info", 15, operationRead,
     {},
     {dynamic(1, "ALARM_CODE", univ5(997, 64)), dynamic(1, "TRANSFER_FUNCTION", univ5(997, 99)),
      dynamic(1, "RANGE_UNITS", univ5(998, 64)), dynamic(1, "UPPER_RANGE_VALUE", univ5(998, 100)),
      dynamic(1, "LOWER_RANGE_VALUE", univ5(998, 142)), dynamic(1, "DAMPING_VALUE", univ5(999, 64)),
      var("write_protect"), var("private_label_distributor")},
     {R01, R08, R21}},
    {"read_final_assembly_number", 16, operationRead,
     {},
     {var("final_assembly_number")},
     {R01, R08, R21}},
    {"write_message", 17, operationWrite,
     {var("message")},
     {var("message")},
     {R01, R06, R08, R10, R21}},
    {"write_tag_descriptor_date", 18, operationWrite,
     {var("tag"), var("descriptor"), var("date")},
     {var("tag"), var("descriptor"), var("date")},
     {R01, R06, R08, R10, R21}},
    {"write_final_assembly_number", 19, operationWrite,
     {var("final_assembly_number")},
     {var("final_assembly_number")},
     {R01, R06, R08, R10, R21}},
    {"write_pv_damping_value", 34, operationWrite,
     {dynamic(1, "DAMPING_VALUE", common7(130, 48))},
     {dynamic(1, "DAMPING_VALUE", common7(135, 78))},
     {R01, R04, R05, R06, R08, R10, R11, R21}},
    {"write_pv_range_values", 35, operationWrite,
     {info(dynamic(1, "RANGE_UNITS", common7(162, 48))), dynamic(1, "UPPER_RANGE_VALUE", common7(162, 90)),
      dynamic(1, "LOWER_RANGE_VALUE", common7(162, 132))},
     {info(dynamic(1, "RANGE_UNITS", common7(168, 48))), dynamic(1, "UPPER_RANGE_VALUE", common7(168, 90)),
      dynamic(1, "LOWER_RANGE_VALUE", common7(168, 132))},
     {R01, R03, R06, R08, R10, R14, R15, R16, R18, R19, R20, R21}},
    {"reset_configuration_change_flag", 38, operationCommand,
     {},
     {},
     {R01, R08, R10, R21}},
    {"enter_exit_fixed_pv_current_mode", 40, operationCommand,
     {dynamic(1, "ANALOG_VALUE", common7(331, 48))},
     {dynamic(1, "ANALOG_VALUE", common7(335, 78))},
     {R01, R04, R05, R06, R08, R10, R17, R21}},
    {"perform_master_reset", 42, operationCommand,
     {},
     {},
     {R01, R08, R21}},
    {"read_additional_transmitter_status", 48, operationRead,
     {},
     {var("xmtr_specific_status_0"), var("xmtr_specific_status_1"), var("xmtr_specific_status_2"),
      var("xmtr_specific_status_3")},
     {R01, R08, R12, R21}},
    {"write_number_of_response_preambles", 59, operationWrite,
     {var("response_preambles")},
     {var("response_preambles")},
     {R01, R04, R05, R06, R08, R10, R21}},
    {"write_burst_command_number", 108, operationWrite,
     {var("burst_command_number")},
     {var("burst_command_number")},
     {R01, R03, R06, R08, R10, R21}},
    {"burst_mode_control", 109, operationWrite,
     {var("burst_mode_select")},
     {var("burst_mode_select")},
     {R01, R03, R06, R08, R10, R21}},
}};
// clang-format on

constexpr auto names = [] {
    // Builds, at compile time, one name per catalogue row in table order. The array takes its
    // length from catalogue.size(), so it follows the table whenever rows are added or removed
    // together with the count 23 in the catalogue's own type.
    std::array<std::string_view, catalogue.size()> out{};
    // Each row's name becomes a view of the same characters the catalogue holds, so nothing is
    // copied. Because names is constexpr, this immediately invoked lambda runs during compilation,
    // and std::transform must be usable in a constant expression there, which holds from C++20 on.
    std::transform(catalogue.begin(), catalogue.end(), out.begin(), [](const auto& c) { return c.name; });
    return out;
}();
// Compilation stops unless core::namesAreUnique accepts the names taken above. A new row's name
// therefore has to pass this check before the table builds at all, not at run time.
static_assert(core::namesAreUnique(names));
// Every row's response-code list must pass ascendingCodes at compile time. The lists are written
// in increasing order, such as {R01, R03, R06, R08, R10, R21} for command 6, so a new code goes in
// its sorted place or the build stops.
static_assert(std::all_of(catalogue.begin(), catalogue.end(), [](const auto& c) { return ascendingCodes(c.codes); }));

}  // namespace

// Exposes the catalogue, which is otherwise hidden in the unnamed namespace, as a read-only view
// of its 23 rows in table order, that is by ascending command number from 0 to 109. The array is a
// namespace-scope constant, so the span stays valid for the whole program and callers cannot
// change a row.
std::span<const StandardCommand> standardCommands() { return catalogue; }

}  // namespace commands
