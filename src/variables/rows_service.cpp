// Check, alarm, service, index, unit and internal variables.
#include <array>

#include "variables/catalogue.hpp"
#include "variables/code_tables.hpp"
#include "variables/texts.hpp"

namespace variables {
namespace {

// Texts shared by several rows.
constexpr std::string_view noRefresh = "No Refresh|de|Keine Aktualisierung";
// Used twice by dummy_menu_entry, as its label and as the description of its only entry 0, which
// is also its default, so the label and the shown value read alike. noRefresh above serves the
// same way as entry 0 of all three refresh settings in hostSettings, so changing either constant
// changes every row that uses it. Both are std::string_view constants over literals, so the rows
// hold views of storage that lasts for the whole program.
constexpr std::string_view notApplicable = "Not applicable|fr|Non applicable|de|Nicht zutreffend|kt|gaitousimasenn";

// The electrode checks exist in pH mode on the S version, for every sensor but type 1.
constexpr Condition electrodeCheck =
    all({eq("manu_mode", 0), eq("manu_s_version_enabled", 1), ne("manu_sensor_type", 1)});
// Extends electrodeCheck by manu_connect_type == 0, so the reference electrode alarm and its
// threshold are valid only with that connection type, while the measuring electrode alarm keeps
// its wider validity. Both conditions serve as validity: each request writes TRUE first and then
// the outcome, reading manu_mode, manu_s_version_enabled, manu_connect_type and manu_sensor_type
// in that order even when an earlier term already fails. Example: mode 0, S version 1, connect
// type 1 and sensor type 0 make electrodeCheck TRUE but this condition FALSE.
constexpr Condition referenceElectrodeCheck =
    all({eq("manu_mode", 0), eq("manu_s_version_enabled", 1), eq("manu_connect_type", 0), ne("manu_sensor_type", 1)});

// A read-only unit variable: one entry, the HART unit code, which is also the default.
constexpr VariableRow unitRow(std::string_view name, Entry entry) {
    // Builds the unit variables of the unit relations. For example, unitRow("unit_deg", {32, degC,
    // help}) gives a size-1 enumeration whose single entry is 32 and whose default is also 32, so
    // the variable can hold and show only that code. The label is the empty string, which is
    // written, unlike a left-out label. Validity, help, unit and actions are left out and so are
    // not written. Help carried by the entry, as for unit_deg and unit_mA, becomes that entry's
    // help.
    return {.name = name,
            .label = "",
            .classes = {3},
            .type = Enumerated{.size = 1, .defaultValue = entry.value, .entries = {entry}},
            .handling = readOnly};
}

// An index into one of the device's item arrays; it lives in the host only.
constexpr VariableRow indexRow(std::string_view name, std::string_view array) {
    // Each index row gets class 12 alone and an empty, written label. It gets no handling, so this
    // row writes no READ or WRITE to the host object. Its values are not fixed in the catalogue:
    // they are the element indexes of the named item array, taken each time the host asks.
    // rowsAreWellFormed checks only the row name, so the array string is not checked here.
    return {.name = name, .label = "", .classes = {12}, .type = Index{.array = array}};
}

// Help text of __RIR__RefreshOnConnect. The adjacent literals join into one string, and the \r\n
// sequences stay in the text as line breaks within each language. The English and German parts are
// set off by their |en| and |de| separators.
constexpr std::string_view refreshOnConnectHelp =
    "|en|Sets the behavior for the connect.\r\n"
    "If refresh is switched off, data that was loaded from the device in a previous session is not loaded from "
    "the device again. Update of the data is then dependend only from the refresh intervalls.\r\n"
    "If refresh is switched on, all data will be loaded from the device."
    "|de|Legt das Verhalten beim Verbindungsaufbau fest.\r\n"
    "Ist die Aktualisierung ausgeschaltet, werden Daten, die in einer früheren Sitzung aus dem Gerät geladen "
    "wurden, nicht erneut aus dem Gerät geladen. Die Daten werden dann nur in den Aktualisierungsintervallen "
    "aktualisiert.\r\n"
    "Ist die Aktualisierung eingeschaltet, werden alle Daten aus dem Gerät geladen.";

// State the methods keep in the host.
constexpr std::array methodState{
    VariableRow{.name = "manu_mode_cached", .classes = {8}, .type = Unsigned{.size = 1}},
    VariableRow{.name = "__RIR__abort_process",
                .label = "abort",
                .classes = {12},
                .type = Enumerated{.size = 1,
                                   .defaultValue = 1,
                                   .entries = {{0, "Continue"},
                                               {1,
                                                "Download aborted, device is hardware locked.|de|Download "
                                                "abgebrochen, Gerät ist hardwareseitig verriegelt."}}}},
};

// Compile-time check of this table alone: an empty or repeated name makes the constexpr call
// return false and stops the build. A name that also appears in another table passes here and is
// caught only by registry.cpp's join, which throws std::logic_error when the registration is first
// built. Neither method-state row gives validity or handling, so those host flags are left
// untouched. __RIR__abort_process starts at its entry 1.
static_assert(rowsAreWellFormed(methodState));

// The rows, in written order, form the service block of the registration order. Most writable rows
// use rwWithLock, so every write check rereads manu_alarm_enable_code. The three pvScale rows give
// no format of their own: they start at "%G", then take display, min and max from manu_mode. For
// example, mode 1 gives ".0f", -1500 and 1500, and an unlisted mode gives ".2f", 1 and 1.
// manu_check_IsFET_current is valid only while manu_check_meas_electr_alarm holds 1, so its
// validity follows another row of this table.
constexpr std::array service{
    // ---- sensor check and process monitoring
    VariableRow{.name = "manu_check_meas_electr_alarm",
                .validity = electrodeCheck,
                .label = labelWhen(eq("manu_sensor_type", 0), "SCS PH electrode|de|SCS PH Elektrode", "IsFET"),
                .classes = {2},
                .type = Enumerated{.size = 1, .defaultValue = 1, .entries = {{0, texts::off}, {1, texts::on}}},
                .handling = rwWithLock},
    VariableRow{.name = "manu_check_ref_electr_alarm",
                .validity = referenceElectrodeCheck,
                .label = "SCS ref.electrode|de|SCS Bezugselektrode",
                .classes = {2},
                .type = Enumerated{.size = 1, .defaultValue = 1, .entries = {{0, texts::off}, {1, texts::on}}},
                .handling = rwWithLock},
    VariableRow{.name = "manu_check_ref_electr_threshold",
                .validity = referenceElectrodeCheck,
                .label = "Ref.alarm thresh.|de|Bezugs-Alarmschw.",
                .unit = "kOhm",
                .classes = {2},
                .type = Float{.display = ".1f", .edit = ".1f", .min = 0.5, .max = 50},
                .handling = rwWithLock},
    VariableRow{.name = "manu_check_IsFET_current",
                .validity = all({eq("manu_mode", 0), eq("manu_s_version_enabled", 1), eq("manu_sensor_type", 2),
                                 eq("manu_check_meas_electr_alarm", 1)}),
                .label = "Leakage current|de|Leckstrom",
                .unit = "µA",
                .classes = {9},
                .type = Float{.display = ".4f", .edit = "%G"},
                .handling = readOnly},
    VariableRow{.name = "manu_check_alarm_limit",
                .label = "Alarm threshold|de|Alarmschwelle",
                .classes = {2},
                .type = Enumerated{.size = 1,
                                   .defaultValue = 6,
                                   .entries = {{0, texts::off},
                                               {1, "Just low|de|Nur unten"},
                                               {2, "Just high|de|Nur oben"},
                                               {3, "Low and high|de|Unten und oben"},
                                               {4, "Low and off|de|Unten und aus"},
                                               {5, "High and off|de|Oben und aus"},
                                               {6, "Low + high + off|de|Unten + oben + aus"}}},
                .handling = rwWithLock},
    VariableRow{.name = "manu_check_alarm_delay",
                .label = "Alarm delay|de|Alarmverzögerung",
                .classes = {2},
                .type = Unsigned{.size = 2, .display = "4u", .edit = "4u", .min = 0, .max = 2000},
                .handling = rwWithLock},
    VariableRow{.name = "manu_check_lower_alarm_limit",
                .label = "Lower alarm thres.|de|Untere Alarmschw.",
                .classes = {6},
                .type = Float{.scale = &pvScale},
                .handling = rwWithLock},
    VariableRow{.name = "manu_check_upper_alarm_limit",
                .label = "Upper alarm thres.|de|Obere Alarmschw.",
                .classes = {6},
                .type = Float{.scale = &pvScale},
                .handling = rwWithLock},
    VariableRow{
        .name = "manu_check_proc_monitoring",
        .label = "Process monitoring|de|Prozessüberwachung",
        .classes = {2},
        .type =
            Enumerated{
                .size = 1,
                .defaultValue = 6,
                .entries =
                    {{0, texts::off}, {1, "AC"}, {2, "AC!"}, {3, "CC"}, {4, "CC!"}, {5, "AC+CC"}, {6, "AC+CC!"}}},
        .handling = rwWithLock},
    VariableRow{.name = "manu_check_time_alarm_low",
                .label = "Max. Time Alarm low|de|Max. Zeit Alarm unten",
                .unit = texts::minutes,
                .classes = {6},
                .type = Unsigned{.size = 2, .display = "4u", .edit = "4u", .min = 0, .max = 2000},
                .handling = rwWithLock},
    VariableRow{.name = "manu_check_time_alarm_top",
                .label = "Max. Time Alarm top|de|Max. Zeit Alarm oben",
                .unit = texts::minutes,
                .classes = {6},
                .type = Unsigned{.size = 2, .display = "4u", .edit = "4u", .min = 0, .max = 2000},
                .handling = rwWithLock},
    VariableRow{.name = "manu_check_target_value",
                .label = "target value|de|Sollwert",
                .classes = {6},
                .type = Float{.scale = &pvScale},
                .handling = rwWithLock},

    // ---- diagnosis, alarm contact and access lock
    VariableRow{.name = "phys_actual_error_code",
                .label = "Diagn.code|de|Diagnosecode",
                .classes = {2, 9},
                .type = Unsigned{.size = 2},
                .handling = readOnly},
    VariableRow{.name = "manu_alarm_contact_type",
                .label = "Contact type|de|Kontaktart",
                .classes = {2},
                .type = Enumerated{.size = 1,
                                   .defaultValue = 1,
                                   .entries = {{0, "Steady|de|Dauerkontakt"}, {1, "Fleeting|de|Wischkontakt"}}},
                .handling = rwWithLock},
    VariableRow{.name = "manu_alarm_delay_unit",
                .label = "Time unit|de|Zeiteinheit",
                .classes = {2},
                .type = Enumerated{.size = 1, .defaultValue = 1, .entries = {{0, texts::seconds}, {1, texts::minutes}}},
                .handling = rwWithLock,
                .postEdit = "send_manu_alarm_delay_unit"},
    VariableRow{.name = "manu_alarm_delay",
                .label = "Alarm delay|de|Alarmverzögerung",
                .classes = {2},
                .type = Unsigned{.size = 2, .display = "4u", .edit = "4u", .min = 0, .max = 2000},
                .handling = rwWithLock},
    VariableRow{.name = "manu_alarm_error_code_select",
                .label = "Sel.error|de|Fehlerauswahl",
                .classes = {2},
                .type = Unsigned{.size = 1, .display = "3u", .edit = "3u", .min = 1, .max = 255},
                .handling = rwWithLock,
                .postEdit = "send_manu_alarm_error_code_select"},
    VariableRow{.name = "manu_alarm_error_state",
                .label = "Alarm status|de|Alarmstatus",
                .classes = {2},
                .type = Enumerated{.size = 1, .defaultValue = 1, .entries = {{0, texts::no}, {1, texts::yes}}},
                .handling = readOnly},
    VariableRow{.name = "manu_alarm_contact_enabled",
                .label = "Rel.assign.|de|Relaiszuordn.",
                .classes = {2},
                .type = Enumerated{.size = 1, .defaultValue = 1, .entries = {{0, texts::no}, {1, texts::yes}}},
                .handling = rwWithLock},
    VariableRow{.name = "manu_alarm_current_enabled",
                .label = "Curr.assign.|de|Stromzuordn.",
                .classes = {2},
                .type = Enumerated{.size = 1, .defaultValue = 1, .entries = {{0, texts::no}, {1, texts::yes}}},
                .handling = rwWithLock},
    VariableRow{.name = "manu_alarm_cleaning_trigger",
                .validity = all({eq("manu_cleaning_function_enabled", 1),
                                 oneOf("manu_alarm_error_code_select",
                                       {8, 10, 30, 55, 57, 59, 61, 63, 64, 65, 66, 67, 68, 69, 70, 152})}),
                .label = "Clean.trigger|de|Reinig.auslöser",
                .classes = {2},
                .type = Enumerated{.size = 1, .defaultValue = 1, .entries = {{0, texts::no}, {1, texts::yes}}},
                .handling = rwWithLock},
    VariableRow{.name = "manu_alarm_enable_code_backup", .classes = {12}, .type = Unsigned{.size = 2}},
    // The access code itself stays writable until it holds the lock code.
    VariableRow{.name = "manu_alarm_enable_code",
                .label = "Security locking|de|Zugriffssperre",
                .classes = {2},
                .type = Unsigned{.size = 2},
                .handling = writableWhen(notLocked()),
                .preEdit = "manu_alarm_enable_code_pre_edit",
                .postEdit = "manu_alarm_enable_code_post_edit"},
    VariableRow{.name = "manu_alarm_enable_code_for_check", .classes = {2}, .type = Unsigned{.size = 2}},

    // ---- hold, options, reset and service identification
    VariableRow{.name = "manu_hold_configuration",
                .label = "Hold function|de|Hold-Funktion",
                .classes = {6},
                .type = Enumerated{.size = 1,
                                   .defaultValue = 3,
                                   .entries = {{0, texts::off},
                                               {1, "Setup"},
                                               {2, "Calibration|de|Kalibrierung"},
                                               {3, "Setup+Calib.|de|Setup+Kalibr."}}},
                .handling = rwWithLock},
    VariableRow{.name = "manu_hold_time",
                .label = "Hold cont.time|de|Hold-Dauer",
                .unit = texts::seconds,
                .classes = {6},
                .type = Unsigned{.size = 2, .display = "3u", .edit = "3u", .min = 0, .max = 999},
                .handling = rwWithLock},
    VariableRow{.name = "manu_s_version_enabled",
                .label = "With S-Version|de|Mit S-Version",
                .classes = {8},
                .type = Enumerated{.size = 1, .defaultValue = 1, .entries = {{0, texts::no}, {1, texts::yes}}},
                .handling = readOnly},
    VariableRow{.name = "manu_cleaning_function_enabled",
                .label = "With clean.function|de|Mit Reinigungsfunktion",
                .classes = {8},
                .type = Enumerated{.size = 1, .defaultValue = 1, .entries = {{0, texts::no}, {1, texts::yes}}},
                .handling = readOnly},
    VariableRow{
        .name = "manu_reset_device",
        .label = "Default values|de|Werkseinstellungen",
        .classes = {8},
        .type = Enumerated{.size = 1,
                           .defaultValue = 2,
                           .entries = {{0, "No reset|de|Kein Reset"}, {1, "Sensor reset"}, {2, "General reset"}}},
        .handling = rwWithLock,
        .postWrite = "pause_after_reset_device"},
    VariableRow{.name = "phys_tag_desc",
                .label = "Tag",
                .classes = {8},
                .type = PackedAscii{.size = 8},
                .handling = rwWithLock},
    VariableRow{.name = "phys_device_bus_address",
                .label = "Dev.address|de|Geräteadresse",
                .classes = {7},
                .type = Unsigned{.size = 1, .display = "2u", .edit = "2u", .min = 0, .max = 15},
                .handling = rwWithLock},
    VariableRow{.name = "manu_SW_version",
                .label = "Soft.version|de|Softwareversion",
                .classes = {8},
                .type = Unsigned{.size = 2},
                .handling = readOnly},
    VariableRow{.name = "manu_Serial_No",
                .label = "Serial Number|de|Seriennummer",
                .classes = {8},
                .type = PackedAscii{.size = 11},
                .handling = readOnly},
    VariableRow{.name = "manu_contact_number",
                .label = "manu_contact_number",
                .classes = {2},
                .type = Unsigned{.size = 1},
                .handling = readOnly},
    VariableRow{.name = "manu_relay_number",
                .label = "manu_relay_number",
                .classes = {2},
                .type = Unsigned{.size = 1},
                .handling = readOnly},

    // ---- indexes into the item arrays, and the unit variables of the unit relations
    indexRow("variable_array_main_index", "variable_array_main"),
    indexRow("variable_array_index_manu_mode", "variable_array_manu_mode"),
    indexRow("variable_array_index_manu_mode_1", "variable_array_manu_mode_1"),
    VariableRow{.name = "unit_manu_mode", .label = "", .classes = {3}, .type = Unsigned{.size = 1}},
    indexRow("variable_array_index_2_lin", "variable_array_2_lin"),
    indexRow("variable_array_index_2_sim", "variable_array_2_sim"),
    indexRow("variable_array_index_2_tab", "variable_array_2_tab"),
    indexRow("variable_array_index_4_pvtemp", "variable_array_4_pvtemp"),
    indexRow("variable_array_index_4_PID", "variable_array_4_PID"),
    indexRow("variable_array_index_4_timer", "variable_array_4_timer"),
    indexRow("variable_array_index_4_clean", "variable_array_4_clean"),
    indexRow("variable_array_index_4_neutral", "variable_array_4_neutral"),
    VariableRow{.name = "unit_manu_alarm_delay", .label = "", .classes = {3}, .type = Unsigned{.size = 1}},
    unitRow("unit_none", {251, ""}),
    unitRow("unit_deg", {32, texts::degC, "Degrees Celsius|fr|Degrés Celsius|de|Grad Celsius|kt|seltusi do"}),
    unitRow("unit_mA", {39, texts::milliamperes, "Milliamperes|fr|Milliampères|de|Milliampere|kt|miriannpea"}),
    unitRow("unit_sec", {51, texts::seconds}),
    unitRow("unit_min", {50, texts::minutes}),
    unitRow("unit_percent", {57, texts::percent}),
    unitRow("unit_mV", {36, texts::millivolts}),
    unitRow("unit_pH", {59, texts::pH}),
    unitRow("unit_kOhm", {163, "kOhm"}),

    // ---- helpers of menus and methods
    VariableRow{.name = "current_input_enabled", .classes = {8}, .type = Unsigned{.size = 1}, .handling = readOnly},
    VariableRow{.name = "dummy_menu_entry",
                .label = notApplicable,
                .classes = {8},
                .type = Enumerated{.size = 1, .defaultValue = 0, .entries = {{0, notApplicable}}},
                .handling = readOnly},
    VariableRow{.name = "transmitter_type",
                .label = "Transmitter type|de|Transmittertyp",
                .classes = {12},
                .type = Enumerated{.size = 1, .defaultValue = 1, .entries = {{0, "VER1"}, {1, "DOZ2"}}}},

};

// Covers every row of service, including those built by unitRow and indexRow, whose names are
// checked like the rest. Names inside conditions are not checked. manu_alarm_cleaning_trigger's
// validity reads manu_cleaning_function_enabled, then reads manu_alarm_error_code_select once and
// compares it with the sixteen listed codes: a selection of 8 with cleaning enabled (1) makes the
// trigger valid, a selection of 9 does not. The labelWhen row writes the empty label, then "SCS PH
// electrode" for sensor type 0 and IsFET otherwise.
static_assert(rowsAreWellFormed(service));

// Settings of the host.
constexpr std::array hostSettings{
    VariableRow{.name = "__RIR__PatchRev",
                .label = "Patch Rev.",
                .classes = {12},
                .type = Enumerated{.size = 1, .defaultValue = 0, .entries = {{0, "P1"}}},
                .handling = readOnly},
    VariableRow{.name = "__RIR__FDTLogingLocation",
                .validity = always,
                .classes = {12},
                .type = Ascii{.size = 32},
                .handling = readWrite},
    VariableRow{.name = "__RIR__DynAvailTime",
                .label = "Dynamic Parameter Refresh|de|Aktualisierung dynamischer Parameter",
                .help = "timer interval for refresh of dynamic parameters|de|Zeitintervall für die "
                        "Aktualisierung der dynamischen Parameter",
                .classes = {12},
                .type = Enumerated{.size = 1,
                                   .defaultValue = 60,
                                   .entries = {{0, noRefresh},
                                               {5, "after 5 sec|de|nach 5 s"},
                                               {10, "after 10 sec|de|nach 10 s"},
                                               {20, "after 20 sec|de|nach 20 s"},
                                               {30, "after 30 sec|de|nach 30 s"},
                                               {60, "after 60 sec|de|nach 60 s"}}}},
    VariableRow{.name = "__RIR__StaticAvailTime",
                .label = "Static Parameter Refresh|de|Aktualisierung statischer Parameter",
                .help = "timer interval for refresh of static parameters|de|Zeitintervall für die "
                        "Aktualisierung der statischen Parameter",
                .classes = {12},
                .type = Enumerated{.size = 2,
                                   .defaultValue = 3600,
                                   .entries = {{0, noRefresh},
                                               {120, "after 2 min|de|nach 2 min"},
                                               {300, "after 5 min|de|nach 5 min"},
                                               {600, "after 10 min|de|nach 10 min"},
                                               {1200, "after 20 min|de|nach 20 min"},
                                               {1800, "after 30 min|de|nach 30 min"},
                                               {3600, "after 60 min|de|nach 60 min"}}}},
    VariableRow{.name = "__RIR__RefreshOnConnect",
                .label = "Refresh on Connect|de|Aktualisierung beim Verbindungsaufbau",
                .help = refreshOnConnectHelp,
                .classes = {12},
                .type = Enumerated{.size = 1,
                                   .defaultValue = 1,
                                   .entries = {{1, "Refresh Data Set|de|Datensatz aktualisieren"}, {0, noRefresh}}}},
    VariableRow{.name = "__RIR__InterfaceVersion",
                .label = "Interface Version",
                .classes = {12},
                .type = Enumerated{.size = 1,
                                   .defaultValue = 252,
                                   .entries = {{252, "unknown"}, {0, "PACTware IDL"}, {1, "FDT 1.2"}}}},
};

// Checks hostSettings. Only __RIR__FDTLogingLocation gives a validity, always, so its flag is
// written TRUE without a read; every other row in this table leaves the flag untouched. Entries
// are added as written, so __RIR__RefreshOnConnect offers 1 before 0 and __RIR__InterfaceVersion
// offers 252 first, each also being the default. __RIR__StaticAvailTime is the one enumeration
// here with size 2, and its values run to 3600, while __RIR__DynAvailTime's stop at 60.
static_assert(rowsAreWellFormed(hostSettings));

}  // namespace

// The three accessors hand registry.cpp spans over namespace-scope constexpr arrays. These have
// static storage duration, so the row pointers that joinTables keeps stay valid for the life of
// the program. methodStateRows comes first in registrationTables, so manu_mode_cached and
// __RIR__abort_process are the first two variables registered and the first two in every variable
// dispatch.
std::span<const VariableRow> methodStateRows() { return methodState; }
// serviceRows is fourth in registrationTables, after configurationRows, so its first row's
// position equals the number of rows in the three tables before it. Adding, removing or moving a
// row here shifts the registration index of every later variable. The total over all six tables
// must equal variableCount, 207, or joinTables throws std::logic_error when the registration is
// first built.
std::span<const VariableRow> serviceRows() { return service; }
// hostSettingRows is last in registrationTables, so the six __RIR__ host settings take the final
// positions of the registration order. With 207 variables in all, they occupy positions 201 to
// 206, counting from zero.
std::span<const VariableRow> hostSettingRows() { return hostSettings; }

}  // namespace variables
