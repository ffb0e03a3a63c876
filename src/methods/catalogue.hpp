// The method catalogue: the 41 methods in registration order, which is also
// the order of every method dispatch, with their constant attributes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/dispatch.hpp"
#include "methods/bodies.hpp"

namespace methods {

// A method's attributes and body; attributes a row leaves empty are never
// written. A class flag means: flags 0 to 10 are cleared, then that flag is
// set, after label and help.
struct MethodRow {
    std::string_view name{};
    std::optional<std::string_view> label{};
    std::optional<std::string_view> help{};
    std::optional<std::int32_t> classFlag{};
    Body body = nullptr;
};

inline constexpr std::int32_t classFlagCount = 11;

// The post-edit actions that only exist as names: class flag 1, no label, an empty body.
constexpr MethodRow postEditAction(std::string_view name) { return {.name = name, .classFlag = 1, .body = emptyBody}; }

// Rows aligned by hand: clang-format 14 cannot align table rows (AlignArrayOfStructures
// crashes on some of our files), so the tables are kept out of it.
// clang-format off
inline constexpr std::array catalogue{
    // Download hooks, run by the host around a download
    MethodRow{.name = "__RIR__init_download", .body = initDownload},
    MethodRow{.name = "__RIR__pre_download", .body = preDownload},
    MethodRow{.name = "__RIR__post_download", .body = postDownload},
    // Loop test and its abort methods
    MethodRow{.name = "loop_test",
              .label = "Loop test|fr|Test boucle|de|Meßkreistest|kt|ru-putesuto",
              .help = "Loop test- Allows the User to manually manipulate the Analog Output to a selected constant "
                      "output value."
                      "|fr|Test boucle- Permet à l'utilisateur de forcer manuellement la sortie analogique à une "
                      "valeur constante choisie."
                      "|de|Meßkreistest- Erlaubt dem Benutzer, den Analogausgang von Hand auf einen gewählten "
                      "konstanten Wert zu setzen."
                      "|kt|ru-putesuto- anarogusyuturyokuwo senntakusita kotei atainisimasu.",
              .body = loopTest},
    MethodRow{.name = "leave_fixed_current_mode",
              .label = "Leaving fixed crnt mode|fr|Stie mde courant cst|de|Ende Fest-Stromausgang"
                       "|kt|kotei dennryuumo-dowo owarimasu",
              .help = "Leaving Fixed Current Mode- Takes the Analog Output out of a mode where the output was a "
                      "constant value, and returns the output to a mode where the output the tracks the input."
                      "|fr|Sortie du mode courant constant- Sort la sortie analogique du mode à valeur constante "
                      "et la ramène au mode où elle suit l'entrée."
                      "|de|Ende Fest-Stromausgang- Beendet den Betrieb mit konstantem Analogausgang; der Ausgang "
                      "folgt wieder dem Eingang.",
              .body = leaveFixedCurrentMode},
    MethodRow{.name = "return_to_normal",
              .label = "Aborting return to normal|fr|Abandon retour norm|de|Abbruch Rückk. zu normal"
                       "|kt|no-marumo-doni modosimasu",
              .body = returnToNormal},
    // Actions of manu_mode and manu_alarm_enable_code, and of manu_reset_device
    MethodRow{.name = "manu_mode_post_write", .body = manuModePostWrite},
    MethodRow{.name = "manu_mode_update", .body = manuModeUpdate},
    MethodRow{.name = "manu_alarm_enable_code_pre_edit", .body = alarmEnableCodePreEdit},
    MethodRow{.name = "manu_alarm_enable_code_post_edit", .body = alarmEnableCodePostEdit},
    MethodRow{.name = "pause_after_reset_device", .body = pauseAfterResetDevice},
    // Access, operating mode and reset methods of the menus
    MethodRow{.name = "meth_access_device", .label = "Write protect code|de|Verriegelungscode", .body = methAccessDevice},
    MethodRow{.name = "meth_protect_device", .label = "Write protect device|de|Geraet verriegeln", .body = methProtectDevice},
    MethodRow{.name = "meth_manu_mode_pH", .label = "pH|kt|.b.pH.e.", .body = setOperatingMode},
    MethodRow{.name = "meth_manu_mode_ORP_mV", .label = "ORP mV|de|Redox", .body = setOperatingMode},
    MethodRow{.name = "meth_manu_mode_ORP_proc", .label = "ORP %|de|Redox %", .body = setOperatingMode},
    MethodRow{.name = "meth_sensor_reset", .label = "Sensor reset", .body = methSensorReset},
    MethodRow{.name = "meth_general_reset", .label = "General reset", .body = methGeneralReset},
    MethodRow{.name = "meth_abort_reset", .label = "Access", .body = methAbortReset},
    MethodRow{.name = "reset_changed_flag", .label = "Reset changed flag", .body = resetChangedFlag},
    MethodRow{.name = "master_reset_method", .label = "Master reset", .body = masterReset},
    // Post-edit actions of configuration variables
    postEditAction("send_manu_connect_type"),
    postEditAction("send_manu_temp_sensor"),
    postEditAction("send_manu_sensor_type"),
    postEditAction("send_manu_temp_compensation"),
    postEditAction("send_manu_temperature_process_entry"),
    postEditAction("send_manu_temperature_offset"),
    postEditAction("send_manu_output_select_output"),
    postEditAction("send_manu_output2_select_unit"),
    postEditAction("send_manu_output_select_type"),
    postEditAction("send_manu_output_tab_option"),
    postEditAction("send_manu_output_tab_pair_count"),
    postEditAction("send_manu_output_tab_pair_select"),
    postEditAction("send_manu_relay_select_relay"),
    postEditAction("send_manu_relay_function"),
    postEditAction("send_manu_relay_neutra_mode"),
    postEditAction("send_manu_relay_PID_mode"),
    postEditAction("send_manu_input_control_switch"),
    postEditAction("send_manu_alarm_delay_unit"),
    postEditAction("send_manu_alarm_error_code_select"),
    // The host's configuration-changed-flag reset
    MethodRow{.name = "__RIR__ResetCCFMethod",
              .label = "|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers",
              .help = "|en|Clear the Configuration Changed Flag of the device. It has to be cleared manually."
                      "|de|Löscht den Konfigurationsmerker des Gerätes. Er muss von Hand gelöscht werden.",
              .classFlag = 9,
              .body = resetConfigurationChangedFlag},
};
// clang-format on

static_assert(catalogue.size() == 41);
inline constexpr auto catalogueNames = [] {
    std::array<std::string_view, catalogue.size()> names{};
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        names[i] = catalogue[i].name;
    }
    return names;
}();
static_assert(core::namesAreUnique(catalogueNames));

// A method named by a body, checked against the catalogue when the body compiles.
class MethodName {
public:
    consteval MethodName(const char* name)  // NOLINT(google-explicit-constructor): written as a plain literal
        : name_(name) {
        if (std::find(catalogueNames.begin(), catalogueNames.end(), name_) == catalogueNames.end()) {
            throw "a body names a method that the catalogue does not have";
        }
    }
    [[nodiscard]] std::string text() const { return std::string(name_); }

private:
    std::string_view name_;
};

// The catalogue position of a method name (exact, case-sensitive), or nothing.
std::optional<std::size_t> findMethod(std::string_view name);

}  // namespace methods
