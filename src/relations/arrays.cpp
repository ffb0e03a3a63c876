// The item arrays and the collections: the variable and unit arrays that map
// the device's parameter numbers to variables and units, the dynamic variables
// and their collections, and the tag and address for the connection menu.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "commands/page_main.hpp"
#include "core/dispatch.hpp"
#include "core/registration.hpp"
#include "relations/relations.hpp"

namespace relations {
namespace {

// ---- variable and unit arrays ------------------------------------------------

// One parameter number of a page: its variable and that variable's unit.
// A variable array and the unit array of the same stem are the two columns
// of one page table, so they cannot disagree on their indexes.
struct PageRow {
    // Parameter number of the row within its page. The checks further down require it to rise
    // strictly from row to row, so two rows can never claim the same number.
    std::int16_t index;
    // Name of the variable that the page's variable array takes for this parameter number.
    std::string_view variable;
    // Name of the unit that the page's unit array takes for the same parameter number. The element
    // is still referenced with the variable kind.
    std::string_view unit;
};

// Page 0x01 as commands 144 and 145 read and write it, without the two re-reads.
constexpr auto pageMain = [] {
    using commands::variable_array::departs;
    // The member table that commands 144 and 145 use for page 0x01. Members for which departs() is
    // true are left out, and the rest keep their order and indexes.
    constexpr const auto& members = commands::variable_array::pageMain;
    // The size assumes that exactly two members depart. If fewer departed, the write below would
    // run past the end during constant evaluation and fail the build. If more departed, default
    // rows with index 0 would remain at the end and break the ascending check, unless the page's
    // indexes were negative.
    std::array<PageRow, std::size(members) - 2> rows{};
    // Next free slot in rows. When the loop ends it equals the number of kept members.
    std::size_t count = 0;
    for (const auto& member : members) {
        if (!departs(member)) {
            // Copies index, variable and unit from the member. The page's variable array and unit
            // array are both built from this one row.
            rows[count++] = {member.index, member.value, member.unit};
        }
    }
    // Evaluated once at compile time. The result is a plain constexpr array, so spans taken on it
    // in variablesOf and unitsOf stay valid for the whole program.
    return rows;
}();

// Parameter numbers 35 onward, which page2Sim and page2Tab also use. Each table feeds its own pair
// of arrays, so the shared numbers never meet in one element list.
constexpr PageRow page2Lin[] = {
    {35, "manu_output_lin_current_range", "unit_none"},
    {36, "manu_output_lin_low_temp", "unit_deg"},
    {37, "manu_output_lin_high_temp", "unit_deg"},
};

// One-row page. Its variable array and unit array each get exactly one element, index 35.
constexpr PageRow page2Sim[] = {
    {35, "manu_output_sim_value", "unit_mA"},
};

// Six consecutive parameter numbers, 35 to 40, laid out two per line. The order in the source is
// the element order.
constexpr PageRow page2Tab[] = {
    {35, "manu_output_tab_option", "unit_none"},      {36, "manu_output_tab_pair_count", "unit_none"},
    {37, "manu_output_tab_pair_select", "unit_none"}, {38, "manu_output_tab_val_temp", "unit_deg"},
    {39, "manu_output_tab_val_current", "unit_mA"},   {40, "manu_output_tab_status", "unit_none"},
};

// The indexes jump from 65 to 68. Only strict ascent is checked, not contiguity, so missing
// numbers are allowed.
constexpr PageRow page4PvTemp[] = {
    {64, "manu_relay_temp_switch_on", "unit_deg"},
    {65, "manu_relay_temp_switch_off", "unit_deg"},
    {68, "manu_relay_temp_alarm_threshold", "unit_deg"},
    {69, "manu_relay_min_max", "unit_none"},
};

// Indexes 65 to 73, then 89. The gap before the last row is allowed because only ascent is
// enforced.
constexpr PageRow page4Pid[] = {
    {65, "manu_relay_PID_Kp", "unit_none"},
    {66, "manu_relay_PID_Tn", "unit_min"},
    {67, "manu_relay_PID_Tv", "unit_min"},
    {68, "manu_relay_PID_charac", "unit_none"},
    {69, "manu_relay_PID_mode", "unit_none"},
    {70, "manu_relay_PID_pulse_period", "unit_sec"},
    {71, "manu_relay_PID_pulse_freq", "unit_none"},
    {72, "manu_relay_PID_switch_on_min", "unit_sec"},
    {73, "manu_relay_PID_basic_load", "unit_percent"},
    {89, "manu_relay_PID_process_type", "unit_none"},
};

// Starts at 64, like the other page-4 tables. Each table is a separate array, so reusing 64 to 66
// causes no conflict.
constexpr PageRow page4Timer[] = {
    {64, "manu_relay_timer_clean_time", "unit_sec"},
    {65, "manu_relay_timer_pause_time", "unit_min"},
    {66, "manu_relay_timer_pause_time_min", "unit_min"},
};

// Eight rows, 64 to 71, two per source line. Element order follows reading order from left to
// right, then downward.
constexpr PageRow page4Clean[] = {
    {64, "manu_relay_clean_start_pulse", "unit_none"},   {65, "manu_relay_clean_start_time", "unit_sec"},
    {66, "manu_relay_clean_time", "unit_sec"},           {67, "manu_relay_clean_after_time", "unit_sec"},
    {68, "manu_relay_clean_cycles", "unit_none"},        {69, "manu_relay_clean_time_pause", "unit_min"},
    {70, "manu_relay_clean_time_pause_min", "unit_min"}, {71, "manu_relay_clean_economy", "unit_none"},
};

// Nine rows, 64 to 72. The unit column is taken as written for every row, including the mode row's
// pH unit.
constexpr PageRow page4Neutral[] = {
    {64, "manu_relay_neutra_nominal_value", "unit_pH"},
    {65, "manu_relay_neutra_Kp", "unit_none"},
    {66, "manu_relay_neutra_Tn", "unit_min"},
    {67, "manu_relay_neutra_Tv", "unit_min"},
    {68, "manu_relay_neutra_mode", "unit_pH"},
    {69, "manu_relay_neutra_pulse_period", "unit_sec"},
    {70, "manu_relay_neutra_pulse_freq", "unit_none"},
    {71, "manu_relay_neutra_switch_on_min", "unit_sec"},
    {72, "manu_relay_neutra_process_type", "unit_none"},
};

// Selects which of a PageRow's two names becomes the element's item when a page table is turned
// into an array.
enum class Column { variable, unit };

// A page table viewed as one array. The span points into a constexpr table with static storage, so
// it never dangles.
struct PageColumn {
    // The rows of one page table, shared by the variable array and the unit array of that page.
    std::span<const PageRow> page;
    // Which name of each row the element list takes.
    Column column;
};

// Lets an ArrayRow list a page table as its variable array without repeating the rows.
constexpr PageColumn variablesOf(std::span<const PageRow> page) { return {page, Column::variable}; }
// The matching unit array over the same rows, so its indexes always equal the variable array's.
constexpr PageColumn unitsOf(std::span<const PageRow> page) { return {page, Column::unit}; }

// ---- arrays with elements of their own -----------------------------------------

struct ElementRow {
    // Element index. It must rise strictly within each table, which the checks enforce for all
    // four ElementRow tables.
    std::int16_t index;
    // Name of the referenced item, passed to core::newRef together with kind.
    std::string_view item;
    // Rows that name a collection override this default; the dynamic variables do so.
    std::int32_t kind = host::kindVariable;
    // Empty unless set. addElement writes it either way, so elements without a description get an
    // empty string.
    std::string_view description;
    // Empty unless set, and written either way, just like the description.
    std::string_view help;
};

// Explicit element rows. All of them keep the default variable kind and carry no description or
// help.
constexpr ElementRow variableArrayManuMode[] = {
    {0, "manu_meas_value_main"},      {8, "manu_pv_process_entry"},      {9, "manu_pv_offset"},
    {36, "manu_output_lin_low_meas"}, {37, "manu_output_lin_high_meas"}, {38, "manu_output_tab_val_meas"},
    {64, "manu_relay_pv_switch_on"},  {65, "manu_relay_pv_switch_off"},  {68, "manu_relay_pv_alarm_threshold"},
};

// A one-element array at index 64.
constexpr ElementRow variableArrayManuMode1[] = {
    {64, "manu_relay_PID_nominal_value"},
};

// Indexes 0 to 9 with no gaps, listing the range, damping and output settings in order.
constexpr ElementRow loopWarningVariables[] = {
    {0, "meas_upper_range_value"},   {1, "meas_lower_range_value"},        {2, "meas_damping_value"},
    {3, "manu_output_select_type"},  {4, "manu_output_lin_current_range"}, {5, "manu_output_lin_low_meas"},
    {6, "manu_output_lin_low_temp"}, {7, "manu_output_lin_high_meas"},     {8, "manu_output_lin_high_temp"},
    {9, "manu_output_sim_value"},
};

// The descriptions of the two elements are also the labels of their collections.
constexpr std::string_view labelPv = "PV|fr|VP|de|PV|kt|.b.PV.e.";
// Shared by the element descriptions in dynamicVariables and the collection labels at the end of
// the tables. Editing one text therefore changes both places.
constexpr std::string_view labelSv = "SV|fr|SV|de|SV|kt|.b.SV.e.";

// Each row points at a collection: 1 at meas_var, 2 at temp_var. The kind is set to collection so
// that newRef builds a collection reference. The names must match rows in the collections table.
constexpr ElementRow dynamicVariables[] = {
    {1, "meas_var", host::kindCollection, labelPv,
     "Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, under normal "
     "operating modes."
     "|fr|Variable primaire- Représentation numérique qui suit la sortie analogique n° 1 (si elle existe), en mode de "
     "fonctionnement normal."
     "|de|Primärvariable- Digitale Darstellung, die im normalen Betrieb dem Analogausgang Nr. 1 (sofern vorhanden) "
     "folgt."
     "|kt|puraimari hennsuu- tuuzyouno unntenn mo-dode anarogusyuturyoku 1 (sonnzaisuru baai)ni tuizyuusuru "
     "dezitaru hyouzi"},
    {2, "temp_var", host::kindCollection, labelSv,
     "Secondary Variable- Digital representation that tracks the Analog Output(if it exists) Number 2, under normal "
     "operating modes."
     "|fr|Variable secondaire- Représentation numérique qui suit la sortie analogique n° 2 (si elle existe), en mode "
     "de fonctionnement normal."
     "|de|Sekundärvariable- Digitale Darstellung, die im normalen Betrieb dem Analogausgang Nr. 2 (sofern vorhanden) "
     "folgt."
     "|kt|sekanndari hennsuu- tuuzyouno unntenn mo-dode anarogusyuturyoku 2 (sonnzaisuru baai)ni tuizyuusuru "
     "dezitaru hyouzi"},
};

// ---- the arrays, in registration order -------------------------------------------

struct ArrayRow {
    // The item name used to register the array. Its position in `arrays` is what describeArray's
    // name index returns.
    std::string_view name;
    // Set only for dynamic_variables. When it is empty, fillArray leaves the array's help
    // untouched.
    std::optional<std::string_view> help;
    // Either one column of a page table or explicit element rows. The std::visit in fillArray
    // picks the matching addElements overload.
    std::variant<PageColumn, std::span<const ElementRow>> elements;
};

// Named empty help, so that every row spells out that it has no help.
constexpr std::optional<std::string_view> noHelp = std::nullopt;
// Help text of the dynamic_variables array, with one text per language, each following a |code|
// marker.
constexpr std::string_view helpDynamicVariables =
    "Dynamic Variable- Digital measurement that changes with respect to time without user intervention."
    "|fr|Variable dynamique- Mesure numérique qui varie dans le temps sans intervention de l'utilisateur."
    "|de|Dynamische Variable- Digitaler Messwert, der sich ohne Eingriff des Benutzers mit der Zeit ändert."
    "|kt|dainamiltuku hennsuu- yu-zano sousanasini zikanntotomoni hennkasuru dezitaru sokuteiti";

// Registration order. Each page's variable array is followed by its unit array. The checks further
// down require 22 rows with unique names.
constexpr std::array arrays = {
    ArrayRow{"variable_array_main", noHelp, variablesOf(pageMain)},
    ArrayRow{"unit_array_main", noHelp, unitsOf(pageMain)},
    ArrayRow{"variable_array_manu_mode", noHelp, variableArrayManuMode},
    ArrayRow{"variable_array_manu_mode_1", noHelp, variableArrayManuMode1},
    ArrayRow{"variable_array_2_lin", noHelp, variablesOf(page2Lin)},
    ArrayRow{"unit_array_2_lin", noHelp, unitsOf(page2Lin)},
    ArrayRow{"variable_array_2_sim", noHelp, variablesOf(page2Sim)},
    ArrayRow{"unit_array_2_sim", noHelp, unitsOf(page2Sim)},
    ArrayRow{"variable_array_2_tab", noHelp, variablesOf(page2Tab)},
    ArrayRow{"unit_array_2_tab", noHelp, unitsOf(page2Tab)},
    ArrayRow{"variable_array_4_pvtemp", noHelp, variablesOf(page4PvTemp)},
    ArrayRow{"unit_array_4_pvtemp", noHelp, unitsOf(page4PvTemp)},
    ArrayRow{"variable_array_4_PID", noHelp, variablesOf(page4Pid)},
    ArrayRow{"unit_array_4_PID", noHelp, unitsOf(page4Pid)},
    ArrayRow{"variable_array_4_timer", noHelp, variablesOf(page4Timer)},
    ArrayRow{"unit_array_4_timer", noHelp, unitsOf(page4Timer)},
    ArrayRow{"variable_array_4_clean", noHelp, variablesOf(page4Clean)},
    ArrayRow{"unit_array_4_clean", noHelp, unitsOf(page4Clean)},
    ArrayRow{"variable_array_4_neutral", noHelp, variablesOf(page4Neutral)},
    ArrayRow{"unit_array_4_neutral", noHelp, unitsOf(page4Neutral)},
    ArrayRow{"loop_warning_variables", noHelp, loopWarningVariables},
    ArrayRow{"dynamic_variables", helpDynamicVariables, dynamicVariables},
};

// ---- collections -------------------------------------------------------------------

struct MemberRow {
    // Member name within the collection. It must be unique per collection, which the checks
    // enforce.
    std::string_view name;
    // Variable referenced by the member. Items may repeat: DIGITAL_UNITS and RANGE_UNITS of
    // meas_var both name meas_value_units.
    std::string_view item;
    // Empty for DIGITAL_VALUE and for the DTMData members. It is written either way.
    std::string_view description;
    // Member help. It is empty only in DTMData.
    std::string_view help;
};

// Help texts that `meas_var` and `temp_var` share.
constexpr std::string_view helpDigitalUnits =
    "Field Device Variable Unit- Engineering unit to be displayed with the Digital Value representation, Minimum "
    "Span, Upper Range Value, Lower Range Value, Lower Sensor Limit, and Upper Sensor Limit."
    "|fr|Unité de la variable de l'appareil de terrain- Unité physique affichée avec la valeur numérique, l'étendue "
    "minimale, la valeur haute d'échelle, la valeur basse d'échelle, la limite basse du capteur et la limite haute du "
    "capteur."
    "|de|Einheit der Feldgerätevariable- Physikalische Einheit, die mit dem Digitalwert, der minimalen Spanne, dem "
    "Messbereichsende, dem Messbereichsanfang, der unteren und der oberen Sensorgrenze angezeigt wird."
    "|kt|fwi-rudodebaisu hennsuuno tanni- dezitaruti, saisyou supann, .b.URV.e., .b.LRV.e., .b.LSL.e., .b.USL.e.to "
    "tomoni hyouzisareru kougaku tanni";
// Shared by the DIGITAL_VALUE members of meas_var and temp_var, so both collections show the same
// help.
constexpr std::string_view helpDigitalValue =
    "Field Device Variable Value- Digital value that changes magnitude with respect to time with no user "
    "intervention."
    "|fr|Valeur de la variable de l'appareil de terrain- Valeur numérique dont l'amplitude varie dans le temps sans "
    "intervention de l'utilisateur."
    "|de|Wert der Feldgerätevariable- Digitalwert, dessen Größe sich ohne Eingriff des Benutzers mit der Zeit "
    "ändert."
    "|kt|fwi-rudodebaisu hennsuuno atai- yu-zano sousanasini zikanntotomoni ookisaga hennkasuru dezitaruti";
// Description shared by both DIGITAL_UNITS members.
constexpr std::string_view descriptionUnit = "Unit|fr|Unité|de|Einheit|kt|tanni";

// Fifteen members, a count the checks pin. The member order here is the order of the built member
// list.
constexpr MemberRow measVar[] = {
    {"DIGITAL_UNITS", "meas_value_units", descriptionUnit, helpDigitalUnits},
    {"DIGITAL_VALUE", "manu_meas_value_main", "", helpDigitalValue},
    {"ANALOG_VALUE", "meas_analog_value", "AO|fr|SA|de|AA|kt|.b.AO.e.",
     "Analog Output- Measurable physical output which changes with respect to time, without user intervention."
     "|fr|Sortie analogique- Sortie physique mesurable qui varie dans le temps sans intervention de l'utilisateur."
     "|de|Analogausgang- Messbares physikalisches Ausgangssignal, das sich ohne Eingriff des Benutzers mit der Zeit "
     "ändert."
     "|kt|anarogusyuturyoku- yu-zano sousanasini zikanntotomoni hennkasuru sokuteikanouna buturitekina syuturyoku"},
    {"PERCENT_RANGE", "meas_percent_range", "% rnge|fr|% éch|de|% Ber.|kt|.b.% .e.rennzi",
     "Percent of Range- Variable that tracks the Digital Value representation with respect to the range defined by "
     "the Lower Range Value and Upper Range Value, for normal operating modes. The units of this variable are always "
     "in percent."
     "|fr|Pourcentage d'échelle- Variable qui suit la valeur numérique par rapport à l'échelle définie par la valeur "
     "basse et la valeur haute d'échelle, en mode de fonctionnement normal. L'unité de cette variable est toujours le "
     "pourcentage."
     "|de|Prozent des Messbereichs- Variable, die im normalen Betrieb dem Digitalwert bezogen auf den durch "
     "Messbereichsanfang und Messbereichsende festgelegten Bereich folgt. Die Einheit dieser Variable ist immer "
     "Prozent."
     "|kt|rennzino pa-sennto- tuuzyouno unntenn mo-dode .b.LRV.e.to .b.URV.e.de sadamerareta rennzini taisite "
     "dezitarutini tuizyuusuru hennsuu. kono hennsuuno tanniha tuneni pa-sennto desu."},
    {"SENSOR_UNITS", "meas_sensor_units", "Snsr unit|fr|Unité capt|de|Sensoreinh.|kt|sennsa tanni",
     "Sensor Limit Units and Minimum Span Units- Engineering unit to be displayed with the Upper Sensor Limit, Lower "
     "Sensor Limit, and Minimum Span."
     "|fr|Unité des limites du capteur et de l'étendue minimale- Unité physique affichée avec la limite haute du "
     "capteur, la limite basse du capteur et l'étendue minimale."
     "|de|Einheit der Sensorgrenzen und der minimalen Spanne- Physikalische Einheit, die mit der oberen "
     "Sensorgrenze, der unteren Sensorgrenze und der minimalen Spanne angezeigt wird."
     "|kt|sennsa rimiltuto tanni to saisyou supann tanni- .b.USL.e., .b.LSL.e., saisyou supanntotomoni "
     "hyouzisareru kougaku tanni"},
    {"UPPER_SENSOR_LIMIT", "meas_upper_sensor_limit", "USL|fr|LSC|de|OSG|kt|.b.USL.e.",
     "Upper Sensor Limit Value- Defines the maximum usable value for the Upper Range Value."
     "|fr|Limite haute du capteur- Définit la valeur maximale utilisable pour la valeur haute d'échelle."
     "|de|Obere Sensorgrenze- Legt den größten verwendbaren Wert für das Messbereichsende fest."
     "|kt|sennsa zyougennti- .b.URV.e.ni siyoudekiru saidaitiwo teigisimasu"},
    {"LOWER_SENSOR_LIMIT", "meas_lower_sensor_limit", "LSL|fr|LIC|de|USG|kt|.b.LSL.e.",
     "Lower Sensor Limit Value- Defines the minimum usable value for the Lower Range Value."
     "|fr|Limite basse du capteur- Définit la valeur minimale utilisable pour la valeur basse d'échelle."
     "|de|Untere Sensorgrenze- Legt den kleinsten verwendbaren Wert für den Messbereichsanfang fest."
     "|kt|sennsa kagennti- .b.LRV.e.ni siyoudekiru saisyoutiwo teigisimasu"},
    {"MINIMUM_SPAN", "meas_minimum_span", "Min span|fr|Etendue min|de|Min. Spanne|kt|saisyou supann",
     "Minimum Span Value- Defines the smallest allowable difference between the Upper Range Value and the Lower "
     "Range Value."
     "|fr|Etendue minimale- Définit le plus petit écart admissible entre la valeur haute et la valeur basse "
     "d'échelle."
     "|de|Minimale Spanne- Legt die kleinste zulässige Differenz zwischen Messbereichsende und Messbereichsanfang "
     "fest."
     "|kt|saisyou supann- .b.URV.e.to .b.LRV.e.no saisyouno kyoyousawo teigisimasu"},
    {"SENSOR_SERIAL_NUMBER", "meas_sensor_serial_number",
     "Snsr s/n|fr|N° série capt|de|Sensor-SN|kt|sennsa "
     "siriaru",
     "Sensor Serial Number- Uniquely identifies the sensor from which the Digital Value representation or Field "
     "Device variable is primarily derived."
     "|fr|Numéro de série du capteur- Identifie de manière unique le capteur dont proviennent principalement la "
     "valeur numérique ou la variable de l'appareil de terrain."
     "|de|Sensor-Seriennummer- Kennzeichnet eindeutig den Sensor, von dem der Digitalwert bzw. die "
     "Feldgerätevariable hauptsächlich abgeleitet wird."},
    {"ALARM_CODE", "meas_alarm_select", "AO Alrm typ|fr|Type alarme SA|de|AA Alarmtyp|kt|.b.AO .e.ara-mu taipu",
     "Analog Output Alarm Type- Defines how the Analog Output will respond when the Field Device detects that the "
     "Analog Output may not be tracking the associated Field Device Variable. NOTE- The Digital Value representation "
     "may not be determinate."
     "|fr|Type d'alarme de la sortie analogique- Définit la réaction de la sortie analogique lorsque l'appareil de "
     "terrain détecte qu'elle risque de ne plus suivre la variable associée. REMARQUE- La valeur numérique peut être "
     "indéterminée."
     "|de|Alarmtyp des Analogausgangs- Legt fest, wie der Analogausgang reagiert, wenn das Feldgerät erkennt, dass "
     "der Analogausgang der zugehörigen Feldgerätevariable möglicherweise nicht mehr folgt. HINWEIS- Der Digitalwert "
     "ist dann möglicherweise unbestimmt."
     "|kt|anarogusyuturyoku ara-mu taipu- anarogusyuturyokuga kannrennsuru fwi-rudodebaisu hennsuuni "
     "tuizyuusiteinai kanouseiwo fwi-rudodebaisuga kennsyutusita tokino anarogusyuturyokuno outouwo teigisimasu. "
     "tyuui- dezitarutiga futeino baaiga arimasu."},
    {"TRANSFER_FUNCTION", "meas_transfer_function", "Xfer fnctn|fr|Fonct transfert|de|Übertr.fkt.|kt|denntatukannsuu",
     "Transfer Function- Defines the transformation function that will be applied from the Field Device Variable to "
     "the Analog Output, and Percent Range. The Transfer Function does not affect the Digital Value representation."
     "|fr|Fonction de transfert- Définit la fonction de transformation appliquée de la variable de l'appareil de "
     "terrain à la sortie analogique et au pourcentage d'échelle. La fonction de transfert n'affecte pas la valeur "
     "numérique."
     "|de|Übertragungsfunktion- Legt die Umrechnungsfunktion fest, die von der Feldgerätevariable auf den "
     "Analogausgang und den Prozentwert des Messbereichs angewendet wird. Die Übertragungsfunktion beeinflusst den "
     "Digitalwert nicht."
     "|kt|denntatukannsuu- fwi-rudodebaisu hennsuukara anarogusyuturyoku oyobi rennzino pa-sennto heno "
     "hennkannkannsuuwo teigisimasu. denntatukannsuuha dezitarutini eikyousimasenn."},
    {"RANGE_UNITS", "meas_value_units", "Rnge unit|fr|Unité éch|de|Bereichseinh.|kt|rennzi tanni",
     "Range Unit- Engineering unit to be displayed with the Upper Range Value and Lower Range Value."
     "|fr|Unité d'échelle- Unité physique affichée avec la valeur haute et la valeur basse d'échelle."
     "|de|Messbereichseinheit- Physikalische Einheit, die mit dem Messbereichsende und dem Messbereichsanfang "
     "angezeigt wird."
     "|kt|rennzi tanni- .b.URV.e.to .b.LRV.e.to tomoni hyouzisareru kougaku tanni"},
    {"UPPER_RANGE_VALUE", "meas_upper_range_value", "URV|fr|VHE|de|MBE|kt|.b.URV.e.",
     "Upper Range Value- Defines the operational endpoint from which the Analog Value, and the 100% point of the "
     "Percent Range are derived."
     "|fr|Valeur haute d'échelle- Définit le point final de fonctionnement dont sont dérivés la valeur analogique et "
     "le point 100 % du pourcentage d'échelle."
     "|de|Messbereichsende- Legt den Betriebsendpunkt fest, aus dem der Analogwert und der 100-%-Punkt des "
     "Prozentwerts abgeleitet werden."
     "|kt|.b.URV.e.- anarogutito rennzino pa-sennto 100.b.%.e.tennno motoninaru unntenn syuutennwo teigisimasu."},
    {"LOWER_RANGE_VALUE", "meas_lower_range_value", "LRV|fr|VBE|de|MBA|kt|.b.LRV.e.",
     "Lower Range Value- Defines the operational endpoint from which the Analog Value, and the 0% point of the "
     "Percent Range are derived."
     "|fr|Valeur basse d'échelle- Définit le point final de fonctionnement dont sont dérivés la valeur analogique et "
     "le point 0 % du pourcentage d'échelle."
     "|de|Messbereichsanfang- Legt den Betriebsendpunkt fest, aus dem der Analogwert und der 0-%-Punkt des "
     "Prozentwerts abgeleitet werden."
     "|kt|.b.LRV.e.- anarogutito rennzino pa-sennto 0.b.%.e.tennno motoninaru unntenn syuutennwo teigisimasu."},
    {"DAMPING_VALUE", "meas_damping_value", "Damp|fr|Amort|de|Dämpfung|kt|dannpinngu",
     "Damping Value- Damping time constant applied to both the Digital Value representation and Analog Value of the "
     "respective Analog Output. The units of this variable are always in seconds."
     "|fr|Amortissement- Constante de temps d'amortissement appliquée à la valeur numérique et à la valeur "
     "analogique de la sortie analogique correspondante. L'unité de cette variable est toujours la seconde."
     "|de|Dämpfung- Dämpfungszeitkonstante, die auf den Digitalwert und den Analogwert des jeweiligen Analogausgangs "
     "angewendet wird. Die Einheit dieser Variable ist immer Sekunden."
     "|kt|dannpinngu- dezitaruti oyobi taiousuru anarogusyuturyokuno anarogutino ryouhouni tekiyousareru dannpinngu "
     "zikann teisuu. kono hennsuuno tanniha tuneni byou desu."},
};

// Only units and value. The units member references unit_deg with the variable kind, just as every
// member reference does.
constexpr MemberRow tempVar[] = {
    {"DIGITAL_UNITS", "unit_deg", descriptionUnit, helpDigitalUnits},
    {"DIGITAL_VALUE", "manu_meas_value_temperature", "", helpDigitalValue},
};

// Tag and polling address with empty description and help.
constexpr MemberRow dtmData[] = {
    {"TAG", "tag", "", ""},
    {"ADDRESSNr", "polling_address", "", ""},
};

// One collection: its registered name, an optional label and its members.
struct CollectionRow {
    // Registered name. It is looked up through collectionNames, whose positions match this table.
    std::string_view name;
    // Absent only for DTMData. fillCollection sets a label only when one is present.
    std::optional<std::string_view> label;
    // Span over one of the constexpr member tables above.
    std::span<const MemberRow> members;
};

// Registration order. The dynamic-variable elements refer to the first two rows by name.
constexpr std::array collections = {
    CollectionRow{"meas_var", labelPv, measVar},
    CollectionRow{"temp_var", labelSv, tempVar},
    CollectionRow{"DTMData", std::nullopt, dtmData},
};

// ---- checks on the tables ---------------------------------------------------------

constexpr auto arrayNames = [] {
    // Compile-time copy of the array names in table order. Position i here is row i of `arrays`,
    // which describeArray relies on.
    std::array<std::string_view, arrays.size()> names{};
    // Copies by position so that index and table stay aligned.
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        names[i] = arrays[i].name;
    }
    // Returned by value and evaluated once at compile time.
    return names;
}();
// Same construction for the collections. Positions match `collections`.
constexpr auto collectionNames = [] {
    // One slot per collection row.
    std::array<std::string_view, collections.size()> names{};
    // Copies by position, keeping index and table aligned.
    for (std::size_t i = 0; i < collections.size(); ++i) {
        names[i] = collections[i].name;
    }
    // Evaluated once at compile time.
    return names;
}();
// Twenty-two arrays with pairwise distinct names, so each name resolves to exactly one row.
static_assert(arrayNames.size() == 22 && core::namesAreUnique(arrayNames));
// Three collections, also with distinct names.
static_assert(collectionNames.size() == 3 && core::namesAreUnique(collectionNames));

// Works for any table whose rows have an index field, both PageRow and ElementRow.
template <class Rows>
constexpr bool indexesAscend(const Rows& rows) {
    // Starts at 1, so an empty or one-row table passes.
    for (std::size_t i = 1; i < std::size(rows); ++i) {
        // Uses >= so that equal neighbours fail as well. Example: 64, 65, 68, 69 passes, while 65
        // followed by 65 fails.
        if (rows[i - 1].index >= rows[i].index) {
            // The first out-of-order pair decides the result.
            return false;
        }
    }
    // Every neighbouring pair rose.
    return true;
}
// All nine page tables and all four element tables, checked at compile time.
static_assert(indexesAscend(pageMain) && indexesAscend(page2Lin) && indexesAscend(page2Sim) &&
              indexesAscend(page2Tab) && indexesAscend(page4PvTemp) && indexesAscend(page4Pid) &&
              indexesAscend(page4Timer) && indexesAscend(page4Clean) && indexesAscend(page4Neutral) &&
              indexesAscend(variableArrayManuMode) && indexesAscend(variableArrayManuMode1) &&
              indexesAscend(loopWarningVariables) && indexesAscend(dynamicVariables));
// With two members left out, the commands' page 0x01 table must have 62 members for this to hold.
static_assert(std::size(pageMain) == 60 && std::size(measVar) == 15);

// Pairwise comparison of every two rows. The cost is quadratic but is paid only at compile time.
template <class Rows>
constexpr bool memberNamesAreUnique(const Rows& rows) {
    // Outer row i.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Compares row i only with the rows after it, so each pair is checked once.
        for (std::size_t j = i + 1; j < std::size(rows); ++j) {
            // Only the member names are compared. Repeated items are allowed.
            if (rows[i].name == rows[j].name) {
                // One repeated name fails the whole table.
                return false;
            }
        }
    }
    // No two rows share a name.
    return true;
}
// Each of the three member tables is checked on its own. The same name may appear in different
// collections.
static_assert(memberNamesAreUnique(measVar) && memberNamesAreUnique(tempVar) && memberNamesAreUnique(dtmData));

// ---- writing the rows into host objects --------------------------------------------

void addElement(host::IHostObjects& objects, host::IDDElementList& list, const ElementRow& row) {
    // A fresh element from the host's object factory, filled in the steps below.
    auto element = objects.newElement();
    // Parameter number or position, taken from the row.
    element->put_Index(row.index);
    // The row's kind decides whether the reference is to a variable or to a collection.
    element->put_ItemRef(core::newRef(objects, row.item, row.kind));
    // An empty view becomes an empty string.
    element->put_Description(std::string(row.description));
    // An empty view becomes an empty string, as with the description.
    element->put_Help(std::string(row.help));
    // Appended at the end, so the element order equals the table order.
    list.Add(element, host::positionAppend, 0);
}

// Page columns have no kind, description or help of their own.
void addElements(host::IHostObjects& objects, host::IDDElementList& list, const PageColumn& source) {
    // Row order of the page table.
    for (const auto& row : source.page) {
        // Builds a temporary ElementRow that keeps the default variable kind and empty texts. Unit
        // arrays therefore reference their unit names as variables too.
        addElement(objects, list, {row.index, source.column == Column::variable ? row.variable : row.unit});
    }
}

// Explicit rows carry their own kind and texts.
void addElements(host::IHostObjects& objects, host::IDDElementList& list, std::span<const ElementRow> rows) {
    // Row order of the table.
    for (const auto& row : rows) {
        // Passes the row unchanged.
        addElement(objects, list, row);
    }
}

// Fills an array that the host has already created for a registered name.
void fillArray(host::IComponentModel& model, const ArrayRow& row, host::IDDItemArray& array) {
    // Factory for the element list and its elements.
    auto& objects = model.Objects();
    // Without help, the array's help is never set.
    if (row.help) {
        // Copies the language-tagged help text into the array.
        array.put_Help(std::string(*row.help));
    }
    // Each fill installs a new element list.
    array.put_Elements(objects.newElementList());
    // Reads the list back from the array and appends to that one.
    auto& list = host::use(array.get_Elements(), "element list");
    // Dispatches on the variant: page column or explicit rows.
    std::visit([&](const auto& source) { addElements(objects, list, source); }, row.elements);
}

// Fills a collection that the host created for a registered name.
void fillCollection(host::IComponentModel& model, const CollectionRow& row, host::IDDNamedCollection& collection) {
    // Factory for the member list and its members.
    auto& objects = model.Objects();
    // DTMData has no label and keeps whatever the host set.
    if (row.label) {
        // Writes the label, which for meas_var and temp_var is also the text of their
        // dynamic-variable elements.
        collection.put_Label(std::string(*row.label));
    }
    // A new member list for this collection.
    collection.put_Members(objects.newMemberList());
    // Reads the installed list back before adding members.
    auto& list = host::use(collection.get_Members(), "member list");
    // Members are added in table order.
    for (const auto& memberRow : row.members) {
        // A fresh member from the host's factory.
        auto member = objects.newMember();
        // The member name, unique within the collection by the check above.
        member->put_Name(std::string(memberRow.name));
        // Members always reference their item with the variable kind.
        member->put_ItemRef(core::newRef(objects, memberRow.item, host::kindVariable));
        // Empty views become empty strings.
        member->put_Description(std::string(memberRow.description));
        // Help text, copied in the same way.
        member->put_Help(std::string(memberRow.help));
        // Added in table order.
        list.Add(member);
    }
}

}  // namespace

// Registers each array name in table order with a new, empty item array. The elements are filled
// only by describeArray.
void registerArrays(host::IComponentModel& model) {
    // Each row yields one registration.
    for (const auto& row : arrays) {
        // A new item array each time, registered under the row's name as an item array.
        core::registerItem(model, model.Objects().newItemArray(), row.name, host::kindItemArray);
    }
}

// Registers the three collections in table order, empty. Their members come from
// describeCollection.
void registerCollections(host::IComponentModel& model) {
    // Each row yields one registration.
    for (const auto& row : collections) {
        // A new named collection each time, registered under the row's name as a collection.
        core::registerItem(model, model.Objects().newNamedCollection(), row.name, host::kindCollection);
    }
}

// The kernel is not used. The array is filled only when the name is one of the 22 in the table.
void describeArray(host::IKernel& /*kernel*/, host::IComponentModel& model, const std::string& name,
                   host::Ref<host::IDDItemArray>& obj) {
    // Static local, built on the first call from the compile-time name list.
    static const core::NameIndex index(arrayNames);
    // An unknown name leaves obj untouched.
    if (const auto position = index.find(name)) {
        // The position found indexes `arrays` directly, because arrayNames keeps the table order.
        fillArray(model, arrays[*position], host::use(obj, "item array"));
    }
}

// Same as describeArray, for the three collections.
void describeCollection(host::IKernel& /*kernel*/, host::IComponentModel& model, const std::string& name,
                        host::Ref<host::IDDNamedCollection>& obj) {
    // Built on the first call from collectionNames.
    static const core::NameIndex index(collectionNames);
    // An unknown name leaves obj as it was.
    if (const auto position = index.find(name)) {
        // The position indexes `collections` directly.
        fillCollection(model, collections[*position], host::use(obj, "collection"));
    }
}

}  // namespace relations
