// Commands 144 and 145: read and write one member of the device's variable
// array. Each row is one member: its transaction number (page × 256 + index,
// except 264 and 394, which re-read an index into a second variable), page,
// index byte, value variable, unit item, and how the write differs. The
// command items of one page group share the same rows.
#include <algorithm>
#include <array>

#include "commands/page_main.hpp"
#include "commands/record.hpp"
#include "commands/response_codes.hpp"

namespace commands {
namespace {

using host::operationRead;
using host::operationWrite;
using enum Rc;
using enum Write;
using variable_array::departs;
using variable_array::pageMain;

// Rows aligned by hand: clang-format 14 cannot align table rows (AlignArrayOfStructures
// crashes on some of our files), so the tables are kept out of it.
// clang-format off
// Pages 0x02 to 0x07.
constexpr std::array<ArrayMember, 26> pagesTwoToSeven{{
    {512,  0x02, 0,   "manu_meas_value_main",             "unit_manu_mode",        same},
    {520,  0x02, 8,   "manu_pv_process_entry",            "unit_manu_mode",        same},
    {521,  0x02, 9,   "manu_pv_offset",                   "unit_manu_mode",        same},
    {548,  0x02, 36,  "manu_output_lin_low_meas",         "unit_manu_mode",        same},
    {549,  0x02, 37,  "manu_output_lin_high_meas",        "unit_manu_mode",        same},
    {550,  0x02, 38,  "manu_output_tab_val_meas",         "unit_manu_mode",        same},
    {576,  0x02, 64,  "manu_relay_pv_switch_on",          "unit_manu_mode",        same},
    {577,  0x02, 65,  "manu_relay_pv_switch_off",         "unit_manu_mode",        same},
    {580,  0x02, 68,  "manu_relay_pv_alarm_threshold",    "unit_manu_mode",        same},
    {832,  0x03, 64,  "manu_relay_PID_nominal_value",     "unit_manu_mode",        same},
    {1059, 0x04, 35,  "manu_output_lin_current_range",    "unit_none",             same},
    {1060, 0x04, 36,  "manu_output_lin_low_temp",         "unit_deg",              same},
    {1061, 0x04, 37,  "manu_output_lin_high_temp",        "unit_deg",              same},
    {1315, 0x05, 35,  "manu_output_sim_value",            "unit_mA",               same},
    {1571, 0x06, 35,  "manu_output_tab_option",           "unit_none",             same},
    {1572, 0x06, 36,  "manu_output_tab_pair_count",       "unit_none",             same},
    {1573, 0x06, 37,  "manu_output_tab_pair_select",      "unit_none",             same},
    {1574, 0x06, 38,  "manu_output_tab_val_temp",         "unit_deg",              same},
    {1575, 0x06, 39,  "manu_output_tab_val_current",      "unit_mA",               same},
    {1576, 0x06, 40,  "manu_output_tab_status",           "unit_none",             same},
    {1856, 0x07, 64,  "manu_relay_temp_switch_on",        "unit_deg",              same},
    {1857, 0x07, 65,  "manu_relay_temp_switch_off",       "unit_deg",              same},
    {1858, 0x07, 66,  "manu_relay_switch_on_delay",       "unit_sec",              same},
    {1859, 0x07, 67,  "manu_relay_switch_off_delay",      "unit_sec",              same},
    {1860, 0x07, 68,  "manu_relay_temp_alarm_threshold",  "unit_deg",              same},
    {1861, 0x07, 69,  "manu_relay_min_max",               "unit_none",             same},
}};

// Pages 0x08, 0x09, 0x10 and 0x11.
constexpr std::array<ArrayMember, 30> pagesEightToSeventeen{{
    {2113, 0x08, 65,  "manu_relay_PID_Kp",                "unit_none",             same},
    {2114, 0x08, 66,  "manu_relay_PID_Tn",                "unit_min",              same},
    {2115, 0x08, 67,  "manu_relay_PID_Tv",                "unit_min",              same},
    {2116, 0x08, 68,  "manu_relay_PID_charac",            "unit_none",             same},
    {2117, 0x08, 69,  "manu_relay_PID_mode",              "unit_none",             same},
    {2118, 0x08, 70,  "manu_relay_PID_pulse_period",      "unit_sec",              same},
    {2119, 0x08, 71,  "manu_relay_PID_pulse_freq",        "unit_none",             same},
    {2120, 0x08, 72,  "manu_relay_PID_switch_on_min",     "unit_sec",              same},
    {2121, 0x08, 73,  "manu_relay_PID_basic_load",        "unit_percent",          same},
    {2137, 0x08, 89,  "manu_relay_PID_process_type",      "unit_none",             same},
    {2368, 0x09, 64,  "manu_relay_timer_clean_time",      "unit_sec",              same},
    {2369, 0x09, 65,  "manu_relay_timer_pause_time",      "unit_min",              same},
    {2370, 0x09, 66,  "manu_relay_timer_pause_time_min",  "unit_min",              same},
    {4160, 0x10, 64,  "manu_relay_clean_start_pulse",     "unit_none",             same},
    {4161, 0x10, 65,  "manu_relay_clean_start_time",      "unit_sec",              same},
    {4162, 0x10, 66,  "manu_relay_clean_time",            "unit_sec",              same},
    {4163, 0x10, 67,  "manu_relay_clean_after_time",      "unit_sec",              same},
    {4164, 0x10, 68,  "manu_relay_clean_cycles",          "unit_none",             same},
    {4165, 0x10, 69,  "manu_relay_clean_time_pause",      "unit_min",              same},
    {4166, 0x10, 70,  "manu_relay_clean_time_pause_min",  "unit_min",              same},
    {4167, 0x10, 71,  "manu_relay_clean_economy",         "unit_none",             same},
    {4416, 0x11, 64,  "manu_relay_neutra_nominal_value",  "unit_pH",               same},
    {4417, 0x11, 65,  "manu_relay_neutra_Kp",             "unit_none",             same},
    {4418, 0x11, 66,  "manu_relay_neutra_Tn",             "unit_min",              same},
    {4419, 0x11, 67,  "manu_relay_neutra_Tv",             "unit_min",              same},
    {4420, 0x11, 68,  "manu_relay_neutra_mode",           "unit_pH",               same},
    {4421, 0x11, 69,  "manu_relay_neutra_pulse_period",   "unit_sec",              same},
    {4422, 0x11, 70,  "manu_relay_neutra_pulse_freq",     "unit_none",             same},
    {4423, 0x11, 71,  "manu_relay_neutra_switch_on_min",  "unit_sec",              same},
    {4424, 0x11, 72,  "manu_relay_neutra_process_type",   "unit_none",             same},
}};

// The command items, in registration order.
constexpr std::array<ArrayCommand, 6> items{{
    {"read_member_of_variable_array_144",    readMember,  operationRead,  pageMain             },
    {"read_member_of_variable_array_144_2",  readMember,  operationRead,  pagesTwoToSeven      },
    {"read_member_of_variable_array_144_3",  readMember,  operationRead,  pagesEightToSeventeen},
    {"write_member_of_variable_array_145",   writeMember, operationWrite, pageMain             },
    {"write_member_of_variable_array_145_2", writeMember, operationWrite, pagesTwoToSeven      },
    {"write_member_of_variable_array_145_3", writeMember, operationWrite, pagesEightToSeventeen},
}};
// clang-format on

constexpr ResponseCodes readCodes{R01, R02, R06, R09};
constexpr ResponseCodes writeCodes{R01, R03, R04, R05, R06, R07, R10, R11, R21};
// Both lists must be in strictly ascending code order. R01, R03, R04, R05, R06, R07, R10, R11 and
// R21 carry codes 0, 2, 3, 4, 5, 6, 7, 8 and 16. R02 and R03 both carry code 2, so no list that
// passes this check can hold both.
static_assert(ascendingCodes(readCodes) && ascendingCodes(writeCodes));

// Checks every row at compile time. A transaction divided by 256 must equal the page, and its low
// byte must equal the index unless departs lets the row through. Transactions must also rise
// strictly from row to row. Example: 4160 / 256 = 16 = page 0x10 and 4160 % 256 = 64 = the index.
template <std::size_t N>
constexpr bool wellFormed(const std::array<ArrayMember, N>& members) {
    for (std::size_t i = 0; i < N; ++i) {
        const auto& m = members[i];
        // Row 264 gives 264 / 256 = 1 and 264 % 256 = 8 against index 2. Row 394 gives 138 against
        // index 137. Only departs lets these two pass, and even for them the page must still
        // match.
        if (m.transaction / 256 != m.page || (m.transaction % 256 != m.index && !departs(m))) {
            return false;
        }
        // Each row is compared with the one before it, so an unsorted or repeated transaction,
        // such as two rows of 257, stops the build.
        if (i > 0 && members[i - 1].transaction >= m.transaction) {
            return false;
        }
    }
    // An empty table passes, since neither check ever runs.
    return true;
}
// A table edit that breaks any row rule fails compilation here, before any command record is
// written from it.
static_assert(wellFormed(pageMain) && wellFormed(pagesTwoToSeven) && wellFormed(pagesEightToSeventeen));
// Each table must stay inside its own page group, since each command item in items covers one
// table and its name promises those pages.
static_assert(std::all_of(pageMain.begin(), pageMain.end(), [](const auto& m) { return m.page == 0x01; }));
static_assert(std::all_of(pagesTwoToSeven.begin(), pagesTwoToSeven.end(),
                          [](const auto& m) { return m.page >= 0x02 && m.page <= 0x07; }));
// Page 0x11 is 17, so this group runs from page 8 to page 17, as the table's name says.
static_assert(std::all_of(pagesEightToSeventeen.begin(), pagesEightToSeventeen.end(),
                          [](const auto& m) { return m.page >= 0x08 && m.page <= 0x11; }));

}  // namespace

// commandNames appends these names after the standard ones. An index into this span is therefore a
// registration position minus the standard count.
std::span<const ArrayCommand> arrayCommands() { return items; }

// Any number other than readMember gets the write codes, not only 145.
ResponseCodes arrayCommandCodes(std::int16_t number) { return number == readMember ? readCodes : writeCodes; }

}  // namespace commands
