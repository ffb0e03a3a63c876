// HART universal and common-practice variables: the code tables kept as local
// enumerations, identification, status, addressing, burst, and the primary
// variable block.
#include <array>

#include "core/identity.hpp"
#include "variables/catalogue.hpp"
#include "variables/code_tables.hpp"

namespace variables {
namespace {

// Holds the codes given to the write_protect row, which copies from the write_protect_code row.
// The row passes this array as .values, and .from names its source row. The six numbers are 0 and
// 1 plus 250 through 253, the same six entry codes that write_protect_code defines. The row's
// default, 253, is one of them. This list is written out apart from the source table, so a code
// added to or dropped from write_protect_code must also be added here or dropped from here.
constexpr std::int32_t writeProtectValues[]{0, 1, 250, 251, 252, 253};
// Holds the codes given to burst_mode_select, which copies from burst_mode_control_code. That
// table defines six codes: 0 (texts::off), 1 (texts::on) and 250 through 253. Unlike
// writeProtectValues, this list names only the first two. burst_mode_select sets its own
// defaultValue of 1, which is in this list. The source table's own default, 253, is not in the
// list. If the row's default is changed, it should stay one of these two values.
constexpr std::int32_t burstModeValues[]{0, 1};
// Holds the codes given to device_flags, a BitEnumerated row that copies from the flag_assignment
// table. Each of 1, 2 and 4 is a single bit, and together they are exactly the three entry codes
// that flag_assignment lists. This means each copied text can stand for one bit of a flags byte.
// For example, 0x05 is 1 plus 4, so it sets the bits of the first and third entries. device_flags
// defaults to 0x04, which is also flag_assignment's own default.
constexpr std::int32_t flagAssignmentValues[]{1, 2, 4};
// Holds the one code, 250, given to meas_sensor_units, which copies from units_code. units_code
// takes its entries from the unitCodes table rather than from an inline list, so the text shown
// for 250 depends on that table. In the inline tables of this file, such as
// transfer_function_code, 250 is paired with texts::notUsed. With a single value in the list, the
// sensor units row names only that code, and its defaultValue of 250 matches it.
constexpr std::int32_t notUsedUnit[]{250};

// Texts shared by several rows.
constexpr std::string_view bell202Current =
    "Bell 202 current|fr|Bell 202 courant|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu";
// Label shared by meas_value_units and meas_sensor_units in the primary variable block. The two
// rows show the same text but keep different help texts. Like every text in this file, it is one
// string: a first text, then language tag and text pairs, all separated by vertical bars, here for
// fr, de and kt. Strings below that leave out a tag just have no pair for it. Editing this
// constant changes the label of both rows at once.
constexpr std::string_view pvUnitLabel = "PV unit|fr|Unité PV|de|PV Einheit|kt|.b.PV .e.tanni";
// Short text for code 0, used both in transfer_function_code and in meas_transfer_function. In
// transfer_function_code a second, longer literal follows it for the same code.
// meas_transfer_function gives only this short text. That longer literal is separate and carries
// no de pair, so editing this constant leaves it unchanged. The longer text must be edited on its
// own if both are meant to match.
constexpr std::string_view linear = "Linear|fr|Linéaire|de|Linear|kt|sennkei";
// Short text for code 1, used in the same two rows as linear. transfer_function_code again pairs
// it with its own longer literal, which does not follow edits to this constant.
// meas_transfer_function uses only this text, so a change here shows in both rows' short texts at
// once. Keeping it in one constant stops the two tables' short texts for code 1 from drifting
// apart.
constexpr std::string_view squareRoot = "Sq root|fr|Rac carrée|de|Radiziert|kt|heihoukonn";
// Help text shared by all four xmtr_specific_status rows, numbered 0 to 3. Those rows otherwise
// differ only in label and bit texts. The text is built from adjacent string literals, which the
// compiler joins into one. Each language piece must therefore keep its leading |fr|, |de| or |kt|
// separator at the start of its literal. Dropping a separator would run two languages together
// into a single segment. Changing a literal here changes the help of all four status rows.
constexpr std::string_view xmtrStatusHelp =
    "Transmitter Specific Status- Status information that is specific to this Field Device; its meaning is defined by "
    "the manufacturer."
    "|fr|Etat spécifique du transmetteur- Informations d'état propres à cet appareil de terrain; leur signification "
    "est définie par le fabricant."
    "|de|Gerätespezifischer Status- Statusinformationen, die für dieses Feldgerät spezifisch sind; ihre Bedeutung "
    "legt der Hersteller fest."
    "|kt|torannsumiltuta- koyuu sute-tasu- kono fwi-rudodebaisuni koyuuno sute-tasu zyouhoudesu. sono imiha me-ka-ga "
    "teigisimasu.";
// Status class shared by eleven bits: 0x08, 0x10 and 0x20 of xmtr_specific_status_0, and all eight
// bits of xmtr_specific_status_2. Its first list is {2, 7, 9} and its second holds dvBad.
// Neighbouring bits whose class differs write it out in full. Examples are {5, 7, 9} with dvBad in
// xmtr_specific_status_0, and {2, 7, 9} with allGood for the contactor bits of
// xmtr_specific_status_3. Editing this constant changes only the eleven bits that name it.
constexpr StatusClass dvProcess{{2, 7, 9}, {dvBad}};

// Rows for the universal and common-practice variables, in the four groups marked by the section
// comments: 16 code tables, 3 status rows, 22 identification rows and 3 burst rows. The array's
// element type and count are deduced from the VariableRow initializers, so adding a row needs no
// size change. C++ requires designated initializers to follow VariableRow's member order, so any
// field added to a row must go in that order. Several rows name a code table through .copied.from,
// and meas_sensor_units names units_code, so renaming a table means updating those strings.
constexpr std::array universal{
    // ---- code tables --------------------------------------------------------
    VariableRow{
        .name = "unique_device_type_code",
        .classes = {7},
        .type = Enumerated{.defaultValue = 254,
                           .entries = {{0, "ASCII Term|fr|Terminal ASCII|kt|.b.ASCII .e.tannmatu"},
                                       {253, texts::special},
                                       {254, "Expansion|fr|Extension|de|Erweiterung|kt|kakutyou"}}},
    },
    VariableRow{
        .name = "rosemount_model_code",
        .classes = {12},
        .type = Enumerated{.defaultValue = 20,
                           .entries = {{1, "3051|fr|3051|de|3051|kt|.b.3051.e."},
                                       {2, "3044 Temp|fr|3044 Temp|de|3044 Temp|kt|.b.3044 .e.onndo"},
                                       {3, "1151|fr|1151|de|1151|kt|.b.1151.e."},
                                       {4, "Magmeter|fr|Débitm magn|de|MID|kt|ziki ryuuryoukei"},
                                       {5, "2001|kt|.b.2001.e."},
                                       {6, "3051C|fr|3051C|de|3051C|kt|.b.3051C.e."},
                                       {11, "3001L HTG|fr|3001L HTG|de|3001L HTG|kt|.b.3001L HTG.e."},
                                       {12, "Mag HS|fr|Magn HS|de|Magn HS|kt|.b.Mag HS.e."},
                                       {13, "3044C Temp|fr|3044C Temp|de|3044C Temp|kt|.b.3044C .e.onndo"},
                                       {14, "3001C HTG|fr|3001C HTG|de|3001C HTG|kt|.b.3001C HTG.e."},
                                       {15, "3051C LP|fr|3051C LP|de|3051C LP|kt|.b.3051C LP.e."},
                                       {16, "Vortex|fr|Vortex|de|Wirbel|kt|uzu"},
                                       {17, "3201 SAM|fr|3201 SAM|de|3201 SAM|kt|.b.3201 SAM.e."},
                                       {18, "1152|fr|1152|de|1152|kt|.b.1152.e."},
                                       {19, "3202 SAM|fr|3202 SAM|de|3202 SAM|kt|.b.3202 SAM.e."},
                                       {20, "3001S HTG|fr|3001S HTG|de|3001S HTG|kt|.b.3001S HTG.e."}}},
    },
    VariableRow{
        .name = "rosemount_analytical_model_code",
        .classes = {12},
        .type = Enumerated{.defaultValue = 11,
                           .entries = {{6, "2081 pH|fr|2081 pH|de|2081 pH|kt|.b.2081 pH.e."},
                                       {7, "2081 Cond|fr|2081 Cond|de|2081 Leitf|kt|.b.2081 .e.denndouritu"},
                                       {10, "2054 pH|fr|2054 pH|de|2054 pH|kt|.b.2054 pH.e."},
                                       {11, "2054 Cond|fr|2054 Cond|de|2054 Leitf|kt|.b.2054 .e.denndouritu"}}},
    },
    VariableRow{
        .name = "kayray_model_code",
        .classes = {12},
        .type =
            Enumerated{
                .defaultValue = 15,
                .entries = {{8, "4050|kt|.b.4050.e."},
                            {9, "3680 Dens|fr|3680 Dens|de|3680 Dichte|kt|.b.3680 .e.mitudo"},
                            {15, "3280 Steam qual|fr|3280 Titre vap|de|3280 Dampfqual|kt|.b.3280 .e.zyouki hinnsitu"}}},
    },
    VariableRow{
        .name = "micro_motion_model_code",
        .classes = {12},
        .type =
            Enumerated{
                .defaultValue = 21,
                .entries =
                    {{7, "9712 Mass flo|fr|9712 Débit mass|de|9712 Massedurchfl|kt|.b.9712 .e.situryou ryuuryou"},
                     {21, "9739 Mass flo|fr|9739 Débit mass|de|9739 Massedurchfl|kt|.b.9739 .e.situryou ryuuryou"}}},
    },
    VariableRow{
        .name = "units_code",
        .classes = {12},
        .type = Enumerated{.defaultValue = 253, .table = unitCodes},
    },
    VariableRow{
        .name = "transfer_function_code",
        .classes = {12},
        .type =
            Enumerated{
                .defaultValue = 253,
                .entries =
                    {{0, linear, "Linear|fr|Linéaire|kt|sennkei"},
                     {1, squareRoot, "Square root|fr|Racine carrée|de|Quadratwurzel|kt|heihoukonn"},
                     {2, "Sq root to 3rd powr|fr|Rac car puiss 3|de|Wurzel 3. Potenz|kt|heihoukonnno 3 zyou",
                      "Square Root to the Third Power|fr|Racine carrée à la puissance trois|de|Quadratwurzel hoch "
                      "drei|kt|heihoukonnno 3 zyou"},
                     {3, "Sq root to 5th powr|fr|Rac car puiss 5|de|Wurzel 5. Potenz|kt|heihoukonnno 5 zyou",
                      "Square Root to the Fifth Power|fr|Racine carrée à la puissance cinq|de|Quadratwurzel hoch "
                      "fünf|kt|heihoukonnno 5 zyou"},
                     {4, "Spcl curve|fr|Courbe spéc|de|Sonderkurve|kt|tokusyu kyokusenn",
                      "Special curve|fr|Courbe spéciale|de|Sonderkennlinie|kt|tokusyu kyokusenn"},
                     {231,
                      "Sq root+ spcl curve|fr|Rac car+courbe spéc|de|Wurzel+Sonderkurve|kt|heihoukonn + tokusyu "
                      "kyokusenn",
                      "Square Root Plus Special Curve|fr|Racine carrée plus courbe spéciale|de|Quadratwurzel plus "
                      "Sonderkennlinie|kt|heihoukonn purasu tokusyu kyokusenn"},
                     {232,
                      "Sq R to 3rd P+SCurv|fr|Rac puiss 3+courbe|de|Wurzel 3.Pot+Kurve|kt|heihoukonn 3 zyou + tokusyu "
                      "kyokusenn",
                      "Square Root to the Third Power Plus Special Curve|fr|Racine carrée à la puissance trois plus "
                      "courbe spéciale|de|Quadratwurzel hoch drei plus Sonderkennlinie|kt|heihoukonnno 3 zyou purasu "
                      "tokusyu kyokusenn"},
                     {233,
                      "Sq R to 5th P+SC|fr|Rac puiss 5+courbe|de|Wurzel 5.Pot+Kurve|kt|heihoukonn 5 zyou + tokusyu "
                      "kyokusenn",
                      "Square Root to the Fifth Power Plus Special Curve|fr|Racine carrée à la puissance cinq plus "
                      "courbe spéciale|de|Quadratwurzel hoch fünf plus Sonderkennlinie|kt|heihoukonnno 5 zyou purasu "
                      "tokusyu kyokusenn"},
                     {250, texts::notUsed},
                     {251, texts::none},
                     {252, texts::unknown},
                     {253, texts::special}}},
    },
    VariableRow{
        .name = "material_code",
        .classes = {12},
        .type = Enumerated{.defaultValue = 253, .table = materialCodes},
    },
    VariableRow{
        .name = "alarm_selection_code",
        .classes = {12},
        .type =
            Enumerated{
                .defaultValue = 253,
                .entries =
                    {{0, "Hi|fr|Haut|de|Hoch", "High|fr|Haut|de|Hoch|kt|hai"},
                     {1, "Lo|fr|Bas|de|Tief", "Low|fr|Bas|de|Tief|kt|ro-"},
                     {239,
                      "Hold last out valu|fr|Maint dern val sort|de|Letzten Wert halten|kt|saisyuu syuturyokuti hozi",
                      "Hold Last Output Value|fr|Maintien de la dernière valeur de sortie|de|Letzten "
                      "Ausgangswert halten|kt|saisyuu syuturyokutiwo hozi"},
                     {250, texts::notUsed},
                     {251, texts::none},
                     {252, texts::unknown},
                     {253, texts::special}}},
    },
    VariableRow{
        .name = "write_protect_code",
        .classes = {12},
        .type =
            Enumerated{
                .defaultValue = 253,
                .entries =
                    {{0, texts::no,
                      "Not Write Protected|fr|Non protégé en écriture|de|Nicht schreibgeschützt|kt|kakikomi hogo nasi"},
                     {1, texts::yes, "Write Protected|fr|Protégé en écriture|de|Schreibgeschützt|kt|kakikomi hogo ari"},
                     {250, texts::notUsed},
                     {251, texts::none},
                     {252, texts::unknown},
                     {253, texts::special}}},
    },
    VariableRow{
        .name = "company_identification_code",
        .classes = {12},
        .type = Enumerated{.defaultValue = 253, .table = manufacturerCodes},
    },
    VariableRow{
        .name = "burst_mode_control_code",
        .classes = {12},
        .type = Enumerated{.defaultValue = 253,
                           .entries = {{0, texts::off},
                                       {1, texts::on},
                                       {250, texts::notUsed},
                                       {251, texts::none},
                                       {252, texts::unknown},
                                       {253, texts::special}}},
    },
    VariableRow{
        .name = "physical_signaling_codes",
        .classes = {12},
        .type =
            Enumerated{
                .defaultValue = 2,
                .entries = {{0, bell202Current},
                            {1, "Bell 202 voltage|fr|Bell 202 tension|de|Bell 202 Spannung|kt|.b.Bell 202 .e.dennatu"},
                            {2, "RS-485|fr|RS-485|kt|.b.RS-485.e."}}},
    },
    VariableRow{
        .name = "flag_assignment",
        .classes = {12},
        .type =
            Enumerated{
                .defaultValue = 4,
                .entries =
                    {{1, "Multisnsr dev|fr|App multicapteur|de|Multisensorgerät|kt|maruti sennsa-debaisu",
                      "Multi Sensor Field Device|fr|Appareil de terrain "
                      "multicapteur|de|Multisensor-Feldgerät|kt|maruti sennsa- fwi-rudodebaisu"},
                     {2,
                      "Command #39, EEPROM cntrl, required|fr|Commande #39, contrôle EEPROM, requise|de|Kommando "
                      "#39, EEPROM-Steuerung, erforderlich|kt|komanndo .b.#39, EEPROM .e.seigyo, hituyou"},
                     {4,
                      "Protocol bridge dev|fr|App passerelle protocole|de|Protokollbrückengerät|kt|purotokoru "
                      "buriltuzi debaisu"}}},
    },
    VariableRow{
        .name = "operating_mode_code",
        .classes = {8},
        .type = Enumerated{.defaultValue = 0, .entries = {{0, "Normal|fr|Normal|kt|tuuzyou"}}},
    },
    VariableRow{
        .name = "analog_output_numbers_code",
        .classes = {12},
        .type =
            Enumerated{
                .defaultValue = 4,
                .entries = {{1, "AO1|fr|SA1|de|AA1|kt|.b.AO1.e.",
                             "Analog Output 1|fr|Sortie analogique 1|de|Analogausgang 1|kt|anarogusyuturyoku 1"},
                            {2, "AO2|fr|SA2|de|AA2|kt|.b.AO2.e.",
                             "Analog Output 2|fr|Sortie analogique 2|de|Analogausgang 2|kt|anarogusyuturyoku 2"},
                            {3, "AO3|fr|SA3|de|AA3|kt|.b.AO3.e.",
                             "Analog Output 3|fr|Sortie analogique 3|de|Analogausgang 3|kt|anarogusyuturyoku 3"},
                            {4, "AO4|fr|SA4|de|AA4|kt|.b.AO4.e.",
                             "Analog Output 4|fr|Sortie analogique 4|de|Analogausgang 4|kt|anarogusyuturyoku 4"}}},
    },
    // ---- status -------------------------------------------------------------
    VariableRow{
        .name = "response_code",
        .help = "Command Specific Response Code- Data that is returned in the Field Device response, that indicates "
                "the relative success of the Command sent in the Host request. This information may relate to the "
                "Data of the Host request or to the command itself."
                "|fr|Code de réponse spécifique à la commande- Données renvoyées dans la réponse de l'appareil de "
                "terrain, qui indiquent le succès relatif de la commande envoyée dans la requête de l'hôte. "
                "Cette information peut concerner les données de la requête de l'hôte ou la commande elle-même."
                "|de|Kommandospezifischer Antwortcode- Daten, die in der Antwort des Feldgeräts zurückgegeben werden "
                "und den relativen Erfolg des in der Anfrage des Hosts gesendeten Kommandos anzeigen. Diese "
                "Information kann sich auf die Daten der Anfrage des Hosts oder auf das Kommando selbst beziehen.",
        .classes = {10, 12},
        .type = Enumerated{.defaultValue = 0, .entries = {{0, "Success|fr|Succès|de|Erfolg|kt|seikou"}}},
    },
    VariableRow{
        .name = "comm_status",
        .help = "Communications Status- The communication errors that the Field Device detected in the Host request."
                "|fr|Etat de la communication- Les erreurs de communication que l'appareil de terrain a détectées "
                "dans la requête de l'hôte."
                "|de|Kommunikationsstatus- Die Kommunikationsfehler, die das Feldgerät in der Anfrage des Hosts "
                "erkannt hat."
                "|kt|tuusinn sute-tasu- hosutono youkyuuno nakade fwi-rudodebaisuga kennsyutusita tuusinn era-desu.",
        .classes = {7, 9, 10},
        .type =
            BitEnumerated{
                .defaultValue = 0x40,
                .bits = {{0x02, "Buffer overflow|fr|Débordement de tampon|de|Pufferüberlauf|kt|baltufa o-ba-furo-",
                          StatusClass{{0, 9}}},
                         {0x08, "Longitudinal parity error|fr|Erreur de parité longitudinale|de|Längsparitätsfehler",
                          StatusClass{{0, 9}}},
                         {0x10, "Framing error|fr|Erreur de trame|de|Rahmenfehler|kt|fure-minngu era-",
                          StatusClass{{0, 9}}},
                         {0x20, "Overrun error|fr|Erreur de dépassement|de|Überlauffehler|kt|o-ba-rann era-",
                          StatusClass{{0, 9}}},
                         {0x40, "Vertical parity error|fr|Erreur de parité verticale|de|Vertikaler Paritätsfehler",
                          StatusClass{{0, 9}}}}},
    },
    VariableRow{
        .name = "device_status",
        .label = "Device status|de|Gerätestatus",
        .help =
            "Field Device Status- Summary status of the Field Device that is returned with every response."
            "|fr|Etat de l'appareil de terrain- Etat résumé de l'appareil de terrain, renvoyé avec chaque réponse."
            "|de|Feldgerätestatus- Zusammengefasster Status des Feldgeräts, der mit jeder Antwort zurückgegeben "
            "wird."
            "|kt|fwi-rudodebaisu sute-tasu- subeteno outouto tomoni kaesareru fwi-rudodebaisuno gaiyou sute-tasudesu.",
        .classes = {7, 9, 10},
        .type =
            BitEnumerated{
                .defaultValue = 0x80,
                .bits = {{0x01,
                          "Process applied to the primary variable is outside the operating limits of the field device"
                          "|fr|Le procédé appliqué à la variable primaire est hors des limites de fonctionnement de "
                          "l'appareil de terrain"
                          "|de|Der an der Primärvariablen anliegende Prozess liegt außerhalb der Betriebsgrenzen des "
                          "Feldgeräts"
                          "|kt|puraimari hennsuuni kakaru purosesuga fwi-rudodebaisuno dousa gennkaino sotoni arimasu",
                          StatusClass{{}, {dvBad}}},
                         {0x02,
                          "Process applied to the non-primary variable is outside the operating limits of the field "
                          "device"
                          "|fr|Le procédé appliqué à la variable non primaire est hors des limites de fonctionnement "
                          "de "
                          "l'appareil de terrain"
                          "|de|Der an der Nicht-Primärvariablen anliegende Prozess liegt außerhalb der Betriebsgrenzen "
                          "des "
                          "Feldgeräts"
                          "|kt|puraimari igaino hennsuuni kakaru purosesuga fwi-rudodebaisuno dousa gennkaino sotoni "
                          "arimasu",
                          StatusClass{{}, {dvBad}}},
                         {0x04,
                          "Analog output 1 and its digital representation are outside the operating range limits, and "
                          "not "
                          "responding to input"
                          "|fr|La sortie analogique 1 et sa représentation numérique sont hors des limites de la plage "
                          "de "
                          "fonctionnement et ne répondent pas à l'entrée"
                          "|de|Analogausgang 1 und seine digitale Darstellung liegen außerhalb der Grenzen des "
                          "Betriebsbereichs und reagieren nicht auf den Eingang"
                          "|kt|anarogusyuturyoku 1 to sono dezitaru hyougennha dousa hannino sotoni ari, nyuuryokuni "
                          "hannnou simasenn",
                          StatusClass{{}, {aoBad}}},
                         {0x08,
                          "Analog output 1 and its digital representation are in fixed mode, and not responsive to "
                          "input "
                          "changes"
                          "|fr|La sortie analogique 1 et sa représentation numérique sont en mode fixe et ne répondent "
                          "pas "
                          "aux variations de l'entrée"
                          "|de|Analogausgang 1 und seine digitale Darstellung sind im Festwertmodus und reagieren "
                          "nicht auf "
                          "Änderungen des Eingangs"
                          "|kt|anarogusyuturyoku 1 to sono dezitaru hyougennha kotei mo-dode, nyuuryokuno hennkani "
                          "hannnou simasenn",
                          StatusClass{{}, {aoManual}}},
                         {0x10,
                          "Field device has more status available"
                          "|fr|L'appareil de terrain dispose d'autres informations d'état"
                          "|de|Im Feldgerät sind weitere Statusinformationen verfügbar"
                          "|kt|fwi-rudodebaisuniha sarani sute-tasu zyouhouga arimasu",
                          StatusClass{{13}}},
                         {0x20,
                          "A reset or self test of the field device has occurred, or power has been removed and "
                          "reapplied"
                          "|fr|Une réinitialisation ou un autotest de l'appareil de terrain a eu lieu, ou "
                          "l'alimentation a "
                          "été coupée puis rétablie"
                          "|de|Ein Reset oder Selbsttest des Feldgeräts ist erfolgt, oder die Versorgung wurde "
                          "unterbrochen und wieder eingeschaltet"
                          "|kt|fwi-rudodebaisuno riseltuto mataha ziko sinndannga okonawaretaka, denngennga itido "
                          "kirarete futatabi hairimasita",
                          StatusClass{{5}}},
                         {0x40,
                          "A modification has been made to the configuration of the field device"
                          "|fr|La configuration de l'appareil de terrain a été modifiée"
                          "|de|Die Konfiguration des Feldgeräts wurde geändert",
                          StatusClass{{5, 15}}},
                         {0x80,
                          "Field device has malfunctioned due to a hardware error or failure"
                          "|fr|L'appareil de terrain présente un dysfonctionnement dû à une erreur ou une défaillance "
                          "matérielle"
                          "|de|Das Feldgerät hat aufgrund eines Hardwarefehlers oder -ausfalls eine Fehlfunktion"
                          "|kt|ha-doweano era- mataha kosyouno tame, fwi-rudodebaisuga izyou dousa simasita",
                          StatusClass{{13}}}}},
        .handling = readOnly,
    },
    // ---- identification ---------------------------------------------------------
    VariableRow{
        .name = "manufacturer_id",
        .label = "Manufacturer|fr|Fabricant|de|Hersteller|kt|me-ka-",
        .help = "Manufacturer Identification Code- Identifies the manufacturer of the Field Device."
                "|fr|Code d'identification du fabricant- Identifie le fabricant de l'appareil de terrain."
                "|de|Herstelleridentifikationscode- Kennzeichnet den Hersteller des Feldgeräts."
                "|kt|me-ka- sikibetu ko-do- fwi-rudodebaisuno me-ka-wo sikibetusimasu.",
        .classes = {7},
        .type = Enumerated{.defaultValue = core::manufacturerCode,
                           .entries = {{core::manufacturerCode, "Tellmann & Rovik|kt|.b.Tellmann & Rovik.e."}}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "device_type",
        .label = "Model|fr|Modèle|de|Modell|kt|moderu",
        .help = "Field Device Type- Manufacturer's Field Device type; it identifies the model of the Field Device."
                "|fr|Type d'appareil de terrain- Type d'appareil de terrain du fabricant; il identifie le modèle de "
                "l'appareil."
                "|de|Feldgerätetyp- Gerätetyp des Herstellers; er kennzeichnet das Modell des Feldgeräts."
                "|kt|fwi-rudodebaisu taipu- me-ka-no debaisu taipude, fwi-rudodebaisuno moderuwo sikibetusimasu.",
        .classes = {7},
        .type =
            Enumerated{.defaultValue = core::deviceTypeCode, .entries = {{core::deviceTypeCode, "Dururodi ZUZ2X3"}}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "request_preambles",
        .label = "Num req preams|fr|Nb préamb requête|de|Anz. Anfr.-Präambeln|kt|youkyuu puriannburu suu",
        .help = "Number of Request Preambles- Number of preambles the Field Device requires in a request from the "
                "Host."
                "|fr|Nombre de préambules de requête- Nombre de préambules que l'appareil de terrain exige dans une "
                "requête de l'hôte."
                "|de|Anzahl der Anfragepräambeln- Anzahl der Präambeln, die das Feldgerät in einer Anfrage des Hosts "
                "benötigt."
                "|kt|youkyuu puriannburu suu- hosutokarano youkyuuni fwi-rudodebaisuga hituyouto suru puriannburuno "
                "kazudesu.",
        .classes = {7},
        .type = Unsigned{.size = 1, .display = "%G", .edit = "%G", .min = 2, .max = 20},
        .handling = readOnly,
    },
    VariableRow{
        .name = "universal_revision",
        .label = "Universal rev|fr|Rév universelle|de|Universal-Rev.|kt|yuniba-saru kaitei",
        .help =
            "Universal Command Revision- Revision of the Universal Device Description that the Field Device "
            "conforms to."
            "|fr|Révision des commandes universelles- Révision de la description universelle à laquelle "
            "l'appareil de terrain est conforme."
            "|de|Revision der universellen Kommandos- Revision der universellen Gerätebeschreibung, der das "
            "Feldgerät entspricht."
            "|kt|yuniba-saru komanndo kaitei- fwi-rudodebaisuga zyunnkyosuru yuniba-saru debaisu kizyutuno kaiteidesu.",
        .classes = {7},
        .type = Unsigned{.size = 1, .display = "%G", .edit = "%G", .max = 253},
        .handling = readOnly,
    },
    VariableRow{
        .name = "transmitter_revision",
        .label = "Fld dev rev|fr|Rév app terrain|de|Feldgeräte-Rev.|kt|fwi-rudodebaisu kaitei",
        .help = "Field Device Revision- Revision of the Field Device Specific Device Description that the Field "
                "Device conforms to."
                "|fr|Révision de l'appareil de terrain- Révision de la description spécifique à laquelle l'appareil "
                "de terrain est conforme."
                "|de|Feldgeräterevision- Revision der gerätespezifischen Beschreibung, der das Feldgerät entspricht."
                "|kt|fwi-rudodebaisu kaitei- fwi-rudodebaisuga zyunnkyosuru debaisu koyuu kizyutuno kaiteidesu.",
        .classes = {7},
        .type = Unsigned{.size = 1, .display = "%G", .edit = "%G", .max = 253},
        .handling = readOnly,
    },
    VariableRow{
        .name = "software_revision",
        .label = "Software rev|fr|Rév logiciel|de|Software-Rev.|kt|sofutowea kaitei",
        .help = "Software Revision- Revision level of the software of the Field Device."
                "|fr|Révision du logiciel- Niveau de révision du logiciel de l'appareil de terrain."
                "|de|Softwarerevision- Revisionsstand der Software des Feldgeräts."
                "|kt|sofutowea kaitei- fwi-rudodebaisuno sofutoweano kaitei reberudesu.",
        .classes = {8},
        .type = Unsigned{.size = 1, .display = "%G", .edit = "%G", .max = 253},
        .handling = readOnly,
    },
    VariableRow{
        .name = "hardware_revision",
        .label = "Hardware rev|fr|Rév matériel|de|Hardware-Rev.|kt|ha-dowea kaitei",
        .help = "Hardware Revision- Revision level of the hardware of the Field Device."
                "|fr|Révision du matériel- Niveau de révision du matériel de l'appareil de terrain."
                "|de|Hardwarerevision- Revisionsstand der Hardware des Feldgeräts."
                "|kt|ha-dowea kaitei- fwi-rudodebaisuno ha-doweano kaitei reberudesu.",
        .classes = {8},
        .type = Unsigned{.size = 1, .display = "%G", .edit = "%G"},
        .handling = readOnly,
    },
    VariableRow{
        .name = "physical_signaling_code",
        .label = "Physicl signl code|fr|Code signal phys|de|Phys. Signalcode|kt|buturi sinngou ko-do",
        .help = "Physical Signaling Code- The physical layer signaling that the Field Device uses."
                "|fr|Code de signalisation physique- La signalisation de couche physique qu'utilise l'appareil de "
                "terrain."
                "|de|Physikalischer Signalcode- Die Signalisierung der physikalischen Schicht, die das Feldgerät "
                "verwendet."
                "|kt|buturi sinngou ko-do- fwi-rudodebaisuga siyousuru buturisouno sinngou housikidesu.",
        .classes = {8},
        .type = Enumerated{.defaultValue = 7,
                           .entries = {{0, bell202Current},
                                       {1, bell202Current},
                                       {2, bell202Current},
                                       {4, bell202Current},
                                       {5, bell202Current},
                                       {6, bell202Current},
                                       {7, bell202Current}}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "device_flags",
        .label = "Dev flags|fr|Indic app|de|Geräte-Flags|kt|debaisu furagu",
        .help = "Field Device Flags- Indicates the operational features of the Field Device."
                "|fr|Indicateurs de l'appareil de terrain- Indique les caractéristiques de fonctionnement de "
                "l'appareil de terrain."
                "|de|Feldgeräte-Flags- Zeigt die Betriebsmerkmale des Feldgeräts an.",
        .classes = {7},
        .type =
            BitEnumerated{.defaultValue = 0x04, .copied = {.from = "flag_assignment", .values = flagAssignmentValues}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "device_id",
        .label = "Dev id|fr|ID app|de|Geräte-ID|kt|debaisu .b.ID.e.",
        .help = "Field Device Identification- Uniquely identifies the Field Device when combined with the "
                "Manufacturer Identification and Device Type. Therefore, this variable cannot be modified by the "
                "Host user."
                "|fr|Identification de l'appareil de terrain- Identifie l'appareil de terrain de manière unique en "
                "combinaison avec l'identification du fabricant et le type d'appareil. C'est pourquoi l'utilisateur "
                "de l'hôte ne peut pas modifier cette variable."
                "|de|Feldgeräteidentifikation- Kennzeichnet das Feldgerät eindeutig zusammen mit der "
                "Herstelleridentifikation und dem Gerätetyp. Deshalb kann der Anwender des Hosts diese Variable nicht "
                "ändern."
                "|kt|fwi-rudodebaisu sikibetu- me-ka- sikibetuto debaisu taiputo kumiawasete fwi-rudodebaisuwo itiini "
                "sikibetusimasu. sonotame, hosutono yu-za-ha kono hennsuuwo hennkou dekimasenn.",
        .classes = {7},
        .type = Unsigned{.size = 3, .display = "%G", .edit = "%G"},
        .handling = readOnly,
    },
    VariableRow{
        .name = "polling_address",
        .label = "Poll addr|fr|Adr interrog|de|Abfrageadr.|kt|po-rinngu adoresu",
        .help = "Polling Address- Address used by the Host to identify a Field Device, and changeable by the User to "
                "control: the Multidrop Mode for Analog Output 1), and the Analog Output Fixed Mode of Analog Output "
                "1)."
                "|fr|Adresse d'interrogation- Adresse utilisée par l'hôte pour identifier un appareil de terrain, "
                "modifiable par l'utilisateur pour commander le mode multipoint de la sortie analogique 1 et le mode "
                "fixe de la sortie analogique 1."
                "|de|Abfrageadresse- Adresse, mit der der Host ein Feldgerät erkennt; der Anwender kann sie ändern, "
                "um den Multidrop-Betrieb des Analogausgangs 1 und den Festwertbetrieb des Analogausgangs 1 zu "
                "steuern."
                "|kt|po-rinngu adoresu- hosutoga fwi-rudodebaisuwo sikibetusuru adoresudesu. yu-za-ha korewo "
                "hennkousite, anarogusyuturyoku 1 no marutidoroltupu mo-doto kotei mo-dowo seigyo dekimasu.",
        .classes = {7},
        .type = Unsigned{.size = 1, .display = "%G", .edit = "%G", .max = 15},
        .handling = writeOnly,
    },
    VariableRow{
        .name = "tag",
        .label = "Tag|fr|Repère|de|Messstelle|kt|tagu",
        .help = "Tag- Text that is associated with the Field Device installation. This text can be used by the user "
                "in any way."
                "|fr|Repère- Texte associé à l'installation de l'appareil de terrain. L'utilisateur peut employer ce "
                "texte à sa convenance."
                "|de|Messstelle- Text, der der Installation des Feldgeräts zugeordnet ist. Der Anwender kann diesen "
                "Text beliebig verwenden."
                "|kt|tagu- fwi-rudodebaisuno seltutini kannrennsuru tekisutodesu. yu-za-ha kono tekisutowo ziyuuni "
                "tukau kotoga dekimasu.",
        .classes = {8},
        .type = PackedAscii{.size = 8},
        .handling = rwWithLock,
    },
    VariableRow{
        .name = "message",
        .label = "Message|fr|Message|de|Nachricht|kt|meltuse-zi",
        .help = "Message- Text that is associated with the Field Device. This text can be used by the user in any way."
                "|fr|Message- Texte associé à l'appareil de terrain. L'utilisateur peut employer ce texte à sa "
                "convenance."
                "|de|Nachricht- Text, der dem Feldgerät zugeordnet ist. Der Anwender kann diesen Text beliebig "
                "verwenden."
                "|kt|meltuse-zi- fwi-rudodebaisuni kannrennsuru tekisutodesu. yu-za-ha kono tekisutowo ziyuuni tukau "
                "kotoga dekimasu.",
        .classes = {8},
        .type = PackedAscii{.size = 32},
        .handling = rwWithLock,
    },
    VariableRow{
        .name = "descriptor",
        .label = "Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutusi",
        .help = "Descriptor- Text that is associated with the Field Device. This text can be used by the user in any "
                "way."
                "|fr|Descripteur- Texte associé à l'appareil de terrain. L'utilisateur peut employer ce texte à sa "
                "convenance."
                "|de|Beschreibung- Text, der dem Feldgerät zugeordnet ist. Der Anwender kann diesen Text beliebig "
                "verwenden."
                "|kt|kizyutusi- fwi-rudodebaisuni kannrennsuru tekisutodesu. yu-za-ha kono tekisutowo ziyuuni tukau "
                "kotoga dekimasu.",
        .classes = {8},
        .type = PackedAscii{.size = 16},
        .handling = rwWithLock,
    },
    VariableRow{
        .name = "date",
        .label = "Date|fr|Date|de|Datum|kt|hiduke",
        .help = "Date- Date that is associated with the Field Device. This date can be used by the user in any way."
                "|fr|Date- Date associée à l'appareil de terrain. L'utilisateur peut employer cette date à sa "
                "convenance."
                "|de|Datum- Datum, das dem Feldgerät zugeordnet ist. Der Anwender kann dieses Datum beliebig "
                "verwenden."
                "|kt|hiduke- fwi-rudodebaisuni kannrennsuru hidukedesu. yu-za-ha kono hidukewo ziyuuni tukau kotoga "
                "dekimasu.",
        .classes = {8},
        .type = Date{},
        .handling = rwWithLock,
    },
    VariableRow{
        .name = "write_protect",
        .label = "Write protect|fr|Protection écriture|de|Schreibschutz|kt|kakikomi hogo",
        .help =
            "Write Protect- Indicates whether variables can be written to the Field Device, or whether commands "
            "that cause actions to be performed in the Field Device can or cannot occur."
            "|fr|Protection en écriture- Indique si les variables peuvent être écrites dans l'appareil de terrain "
            "et si les commandes qui déclenchent des actions dans l'appareil peuvent être exécutées ou non."
            "|de|Schreibschutz- Zeigt an, ob Variablen in das Feldgerät geschrieben werden können und ob Kommandos, "
            "die Aktionen im Feldgerät auslösen, ausgeführt werden können oder nicht."
            "|kt|kakikomi hogo- fwi-rudodebaisuni hennsuuwo kakikomeruka douka, mata fwi-rudodebaisude dousawo okonau "
            "komanndowo ziltukou dekiruka doukawo simesimasu.",
        .classes = {8},
        .type = Enumerated{.defaultValue = 253, .copied = {.from = "write_protect_code", .values = writeProtectValues}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "private_label_distributor",
        .label = "Distributor|fr|Distributeur|de|Vertreiber|kt|hannbaimoto",
        .help = "Private Label Distributor- Identifies the company that distributes the Field Device under its own "
                "label."
                "|fr|Distributeur sous marque propre- Identifie la société qui distribue l'appareil de terrain sous "
                "sa propre marque."
                "|de|Vertreiber- Kennzeichnet das Unternehmen, das das Feldgerät unter eigenem Namen vertreibt."
                "|kt|puraibe-to reberu hannbaimoto- zisya buranndode fwi-rudodebaisuwo hannbaisuru kaisyawo "
                "sikibetusimasu.",
        .classes = {8},
        .type = Enumerated{.defaultValue = 253,
                           .copied = {.from = "company_identification_code", .values = manufacturerCodeValues}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "final_assembly_number",
        .label = "Final asmbly num|fr|N° assemblage final|de|Endmontagenummer|kt|saisyuu kumitate banngou",
        .help = "Final Assembly Number- Number that is used for identification purposes, and is associated with the "
                "overall Field Device."
                "|fr|Numéro d'assemblage final- Numéro servant à l'identification, associé à l'ensemble de l'appareil "
                "de terrain."
                "|de|Endmontagenummer- Nummer zur Identifikation, die dem gesamten Feldgerät zugeordnet ist."
                "|kt|saisyuu kumitate banngou- sikibetuno tameni tukawareru banngoude, fwi-rudodebaisu zenntaini "
                "kannrennsimasu.",
        .classes = {8},
        .type = Unsigned{.size = 3, .display = "%G", .edit = "8u", .max = 16777215},
        .handling = readOnly,
    },
    VariableRow{
        .name = "xmtr_specific_status_0",
        .label = "Status group 1|fr|Groupe d'état 1|de|Statusgruppe 1|kt|sute-tasu guru-pu 1",
        .help = xmtrStatusHelp,
        .classes = {8, 9, 10},
        .type =
            BitEnumerated{
                .defaultValue = 0x80,
                .bits = {{0x01, "EEPROM memory error|de|EEPROM-Speicherfehler", StatusClass{{0, 7, 10}, {allBad}}},
                         {0x02,
                          "Instrument not calibrated, calibration data invalid, no user data or user data "
                          "invalid(EEPROM "
                          "error)|de|Gerät nicht kalibriert, Kalibrierdaten ungültig, keine Anwenderdaten oder "
                          "Anwenderdaten ungültig (EEPROM-Fehler)",
                          StatusClass{{4, 7, 9}, {allBad}}},
                         {0x04,
                          "Transmitter malfunction. Software does not match hardware|de|Messumformer gestört. Software "
                          "passt nicht zur Hardware",
                          StatusClass{{1, 7, 10}, {allBad}}},
                         {0x08, "SCS glass breakage error|de|SCS Glasbruch", dvProcess},
                         {0x10, "Temperature sensor defective|de|Temperaturfühler defekt", dvProcess},
                         {0x20, "SCS reference electrode error|de|SCS Fehler Referenzelektrode", dvProcess},
                         {0x40, "Slope range exceeded or below range|de|Steilheitsbereich über- oder unterschritten",
                          StatusClass{{5, 7, 9}, {dvBad}}},
                         {0x80, "pH value zero point too low or too high|de|pH-Nullpunkt zu niedrig oder zu hoch",
                          StatusClass{{5, 7, 9}, {dvBad}}}}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "xmtr_specific_status_1",
        .label = "Status group 2|fr|Groupe d'état 2|de|Statusgruppe 2|kt|sute-tasu guru-pu 2",
        .help = xmtrStatusHelp,
        .classes = {8, 9, 10},
        .type =
            BitEnumerated{
                .defaultValue = 0x80,
                .bits = {{0x01,
                          "ORP offset range exceeded or below range|de|Redox-Offsetbereich über- oder unterschritten",
                          StatusClass{{5, 7, 9}, {dvBad}}},
                         {0x02,
                          "Calculation of calibration parameters aborted|de|Berechnung der Kalibrierparameter "
                          "abgebrochen",
                          StatusClass{{5, 7, 9}, {dvBad}}},
                         {0x04,
                          "Distance of calibration value for buffer pH2 from zero (pH7) too short (one-point "
                          "calibration "
                          "solution)|de|Abstand des Kalibrierwerts für Puffer pH2 vom Nullpunkt (pH7) zu klein "
                          "(Einpunktkalibrierung)",
                          StatusClass{{4, 7, 9}, {dvBad}}},
                         {0x08,
                          "Distance between calibration values for pH1 and pH2 too short|de|Abstand zwischen den "
                          "Kalibrierwerten für pH1 und pH2 zu klein",
                          StatusClass{{4, 7, 9}, {dvBad}}},
                         {0x10,
                          "Stability requirement for calibration not fulfilled|de|Stabilitätskriterium für die "
                          "Kalibrierung nicht erfüllt",
                          StatusClass{{4, 7, 9}, {dvBad}}},
                         {0x20, "Calibration aborted|de|Kalibrierung abgebrochen", StatusClass{{4, 7, 9}, {allBad}}},
                         {0x40,
                          "Current output 1 parameter limits interchanged|de|Stromausgang 1 Parametergrenzen "
                          "vertauscht",
                          StatusClass{{4, 7, 9}, {aoBad}}},
                         {0x80,
                          "Current output 2 parameter limits interchanged|de|Stromausgang 2 Parametergrenzen "
                          "vertauscht",
                          StatusClass{{4, 7, 9}, {aoBad}}}}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "xmtr_specific_status_2",
        .label = "Status group 3|fr|Groupe d'état 3|de|Statusgruppe 3|kt|sute-tasu guru-pu 3",
        .help = xmtrStatusHelp,
        .classes = {8, 9, 10},
        .type =
            BitEnumerated{
                .defaultValue = 0x80,
                .bits = {{0x01, "Below main parameter measuring range|de|Messbereich Hauptparameter unterschritten",
                          dvProcess},
                         {0x02, "Main parameter measuring range exceeded|de|Messbereich Hauptparameter überschritten",
                          dvProcess},
                         {0x04, "Below temperature measuring range|de|Temperaturmessbereich unterschritten", dvProcess},
                         {0x08, "Temperature measuring range exceeded|de|Temperaturmessbereich überschritten",
                          dvProcess},
                         {0x10, "Below current output range 1|de|Stromausgangsbereich 1 unterschritten", dvProcess},
                         {0x20, "Current output range 1 exceeded|de|Stromausgangsbereich 1 überschritten", dvProcess},
                         {0x40, "Below current output range 2|de|Stromausgangsbereich 2 unterschritten", dvProcess},
                         {0x80, "Current output range 2 exceeded|de|Stromausgangsbereich 2 überschritten", dvProcess}}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "xmtr_specific_status_3",
        .label = "Status group 4|fr|Groupe d'état 4|de|Statusgruppe 4|kt|sute-tasu guru-pu 4",
        .help = xmtrStatusHelp,
        .classes = {8, 9, 10},
        .type =
            BitEnumerated{
                .defaultValue = 0x80,
                .bits = {{0x01,
                          "Set value exceeded: contr./limit contactor 1|de|Sollwert überschritten: Regler/"
                          "Grenzkontakt 1",
                          StatusClass{{2, 7, 9}, {allGood}}},
                         {0x02,
                          "Set value exceeded: contr./limit contactor 2|de|Sollwert überschritten: Regler/"
                          "Grenzkontakt 2",
                          StatusClass{{2, 7, 9}, {allGood}}},
                         {0x04,
                          "Set value exceeded: contr./limit contactor 3|de|Sollwert überschritten: Regler/"
                          "Grenzkontakt 3",
                          StatusClass{{2, 7, 9}, {allGood}}},
                         {0x08,
                          "Set value exceeded: contr./limit contactor 4|de|Sollwert überschritten: Regler/"
                          "Grenzkontakt 4",
                          StatusClass{{2, 7, 9}, {allGood}}},
                         {0x10, "Current output 1 param. range too small|de|Stromausgang 1 Parameterbereich zu klein",
                          StatusClass{{4, 7, 9}, {aoBad}}},
                         {0x20, "Current output 2 param. range too small|de|Stromausgang 2 Parameterbereich zu klein",
                          StatusClass{{4, 7, 9}, {aoBad}}},
                         {0x40, "Current simulation active|de|Stromsimulation aktiv",
                          StatusClass{{2, 7, 9}, {allGood}}},
                         {0x80, "Service function yes|de|Servicefunktion ja", StatusClass{{3, 7, 9}, {allBad}}}}},
        .handling = readOnly,
    },
    // ---- burst and response ---------------------------------------------------------
    VariableRow{
        .name = "response_preambles",
        .label = "Num resp preams|fr|Nb préamb réponse|de|Anz. Antw.-Präambeln|kt|outou puriannburu suu",
        .help = "Number of Response Preambles- Number of preambles the Field Device sends at the start of a response."
                "|fr|Nombre de préambules de réponse- Nombre de préambules que l'appareil de terrain envoie au début "
                "d'une réponse."
                "|de|Anzahl der Antwortpräambeln- Anzahl der Präambeln, die das Feldgerät zu Beginn einer Antwort "
                "sendet."
                "|kt|outou puriannburu suu- fwi-rudodebaisuga outouno saisyoni okuru puriannburuno kazudesu.",
        .classes = {7},
        .type = Unsigned{.size = 1, .display = "%G", .edit = "%G", .min = 3},
        .handling = writeOnly,
    },
    VariableRow{
        .name = "burst_command_number",
        .label = "Burst option|fr|Option burst|de|Burst-Option|kt|.b.Burst .e.opusyonn",
        .help = "Burst Command Number- The command whose response the Field Device sends in burst mode."
                "|fr|Numéro de commande burst- La commande dont l'appareil de terrain envoie la réponse en mode burst."
                "|de|Burst-Kommandonummer- Das Kommando, dessen Antwort das Feldgerät im Burst-Modus sendet."
                "|kt|.b.Burst .e.komanndo banngou- .b.Burst .e.mo-dode fwi-rudodebaisuga outouwo okuru komanndodesu.",
        .classes = {7},
        .type =
            Enumerated{
                .defaultValue = 3,
                .entries =
                    {{1, "PV|fr|PV|de|PV|kt|.b.PV.e.",
                      "Primary Variable|fr|Variable primaire|de|Primärvariable|kt|puraimari hennsuu"},
                     {2, "% range/current|fr|% échelle/courant|de|% Bereich/Strom|kt|.b.% .e.rennzi/dennryuu",
                      "Percent of Range of the Primary Variable and Analog Output 1 Current|fr|Pourcentage d'échelle "
                      "de la variable primaire et courant de la sortie analogique 1|de|Prozent des Messbereichs der "
                      "Primärvariablen und Strom des Analogausgangs 1|kt|puraimari hennsuuno rennzi hyakubunnrituto "
                      "anarogusyuturyoku 1 no dennryuu"},
                     {3, "Process vars/crnt|fr|Var procédé/courant|de|Prozessvar./Strom|kt|purosesu hennsuu/dennryuu",
                      "All Dynamic Process Variables and Analog Output 1 Current|fr|Toutes les variables dynamiques "
                      "du procédé et courant de la sortie analogique 1|de|Alle dynamischen Prozessvariablen und "
                      "Strom des Analogausgangs 1|kt|subeteno douteki purosesu hennsuuto anarogusyuturyoku 1 no "
                      "dennryuu"}}},
        .handling = writeOnly,
    },
    VariableRow{
        .name = "burst_mode_select",
        .label = "Burst mode|fr|Mode burst|de|Burst-Modus|kt|.b.Burst .e.mo-do",
        .help = "Burst Mode Control- Switches the burst mode of the Field Device on or off."
                "|fr|Commande du mode burst- Active ou désactive le mode burst de l'appareil de terrain."
                "|de|Burst-Modus-Steuerung- Schaltet den Burst-Modus des Feldgeräts ein oder aus."
                "|kt|.b.Burst .e.mo-do seigyo- fwi-rudodebaisuno .b.Burst .e.mo-dowo onn mataha ofuni simasu.",
        .classes = {7},
        .type = Enumerated{.defaultValue = 1, .copied = {.from = "burst_mode_control_code", .values = burstModeValues}},
        .handling = writeOnly,
    },
};

// Checks the universal rows while compiling. rowsAreWellFormed is evaluated as a constant
// expression, which works because universal is constexpr. A false result stops the build, so the
// check costs nothing at run time. What it checks is defined in that function, and every edit to
// the rows above must still pass it. The check comes after the array is complete, so it sees every
// row, including any added at the end.
static_assert(rowsAreWellFormed(universal));

// The primary variable block, read and written by the common-practice commands.
constexpr std::array primaryVariable{
    VariableRow{
        .name = "meas_value_units",
        .label = pvUnitLabel,
        .help = "Primary Variable Units- Engineering units of the Primary Variable."
                "|fr|Unités de la variable primaire- Unités physiques de la variable primaire."
                "|de|Einheit der Primärvariablen- Physikalische Einheit der Primärvariablen."
                "|kt|puraimari hennsuu tanni- puraimari hennsuuno kougyou tannidesu.",
        .classes = {2},
        .type =
            Enumerated{.defaultValue = 59, .entries = {{59, texts::pH}, {36, texts::millivolts}, {57, texts::percent}}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "meas_analog_value",
        .label = "AO1|fr|SA1|de|AA1|kt|.b.AO1.e.",
        .help = "Analog Output 1- Current of analog output 1, in milliamperes."
                "|fr|Sortie analogique 1- Courant de la sortie analogique 1, en milliampères."
                "|de|Analogausgang 1- Strom des Analogausgangs 1, in Milliampere."
                "|kt|anarogusyuturyoku 1- anarogusyuturyoku 1 no dennryuudesu (miriannpea).",
        .unit = texts::milliamperes,
        .classes = {4, 9},
        .type = Float{.display = ".2f", .edit = "%G"},
        .handling = readOnly,
    },
    VariableRow{
        .name = "meas_percent_range",
        .label = "PV % rnge|fr|PV % échelle|de|PV % Bereich|kt|.b.PV % .e.rennzi",
        .help = "Percent of Range- The Primary Variable as a percentage of its range between the lower and upper "
                "range values."
                "|fr|Pourcentage d'échelle- La variable primaire en pourcentage de son échelle entre les valeurs "
                "basse et haute."
                "|de|Prozent des Messbereichs- Die Primärvariable in Prozent ihres Bereichs zwischen Messanfang und "
                "Messende."
                "|kt|rennzi hyakubunnritu- kagennto zyougennno aidano rennzini taisuru puraimari hennsuuno "
                "hyakubunnritudesu.",
        .unit = texts::percent,
        .classes = {2, 9},
        .type = Float{.display = ".2f", .edit = "%G"},
        .handling = readOnly,
    },
    VariableRow{
        .name = "meas_sensor_units",
        .label = pvUnitLabel,
        .help = "Sensor Units- Engineering units of the sensor limits and the minimum span."
                "|fr|Unités du capteur- Unités physiques des limites du capteur et de l'écart minimal."
                "|de|Sensoreinheit- Physikalische Einheit der Sensorgrenzen und der minimalen Spanne."
                "|kt|sennsa-tanni- sennsa-gennkaito saisyou supannno kougyou tannidesu.",
        .classes = {2},
        .type = Enumerated{.defaultValue = 250, .copied = {.from = "units_code", .values = notUsedUnit}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "meas_upper_sensor_limit",
        .label = "PV USL|fr|PV LSC|de|PV OSG|kt|.b.PV USL.e.",
        .help = "Upper Sensor Limit- The highest value of the Primary Variable that the sensor can measure."
                "|fr|Limite supérieure du capteur- La plus grande valeur de la variable primaire que le capteur peut "
                "mesurer."
                "|de|Obere Sensorgrenze- Der größte Wert der Primärvariablen, den der Sensor messen kann."
                "|kt|sennsa-zyougenn- sennsa-ga sokutei dekiru puraimari hennsuuno saidaitidesu.",
        .classes = {0},
        .type = Float{.display = ".2f", .edit = ".2f"},
        .handling = readOnly,
    },
    VariableRow{
        .name = "meas_lower_sensor_limit",
        .label = "PV LSL|fr|PV LIC|de|PV USG|kt|.b.PV LSL.e.",
        .help = "Lower Sensor Limit- The lowest value of the Primary Variable that the sensor can measure."
                "|fr|Limite inférieure du capteur- La plus petite valeur de la variable primaire que le capteur peut "
                "mesurer."
                "|de|Untere Sensorgrenze- Der kleinste Wert der Primärvariablen, den der Sensor messen kann."
                "|kt|sennsa-kagenn- sennsa-ga sokutei dekiru puraimari hennsuuno saisyoutidesu.",
        .classes = {0},
        .type = Float{.display = ".2f", .edit = ".2f"},
        .handling = readOnly,
    },
    VariableRow{
        .name = "meas_minimum_span",
        .label = "PV Min span|fr|PV Ecart min|de|PV Min. Spanne|kt|.b.PV .e.saisyou supann",
        .help = "Minimum Span- The smallest difference between the upper and lower range values that the Field "
                "Device allows."
                "|fr|Ecart minimal- La plus petite différence entre les valeurs haute et basse d'échelle que "
                "l'appareil de terrain admet."
                "|de|Minimale Spanne- Die kleinste Differenz zwischen Messende und Messanfang, die das Feldgerät "
                "zulässt."
                "|kt|saisyou supann- fwi-rudodebaisuga yurusu zyougenntito kagenntino saisyouno sadesu.",
        .classes = {2},
        .type = Float{.display = ".2f", .edit = ".2f"},
        .handling = readOnly,
    },
    VariableRow{
        .name = "meas_sensor_serial_number",
        .label = "PV Snsr s/n|fr|PV N° série capt|de|PV Sensor-SN|kt|.b.PV .e.sennsa-siriaru banngou",
        .help = "Sensor Serial Number- Serial number of the sensor that measures the Primary Variable."
                "|fr|Numéro de série du capteur- Numéro de série du capteur qui mesure la variable primaire."
                "|de|Sensorseriennummer- Seriennummer des Sensors, der die Primärvariable misst.",
        .classes = {8},
        .type = Unsigned{.size = 3, .display = "7d", .edit = "7d"},
        .handling = readOnly,
    },
    VariableRow{
        .name = "meas_alarm_select",
        .label = "AO Alrm typ|fr|Type alarme SA|de|AA Alarmtyp|kt|.b.AO .e.ara-mu taipu",
        .help = "Analog Output Alarm Type- The value that analog output 1 takes when the Field Device detects a "
                "failure."
                "|fr|Type d'alarme de la sortie analogique- La valeur que prend la sortie analogique 1 lorsque "
                "l'appareil de terrain détecte une défaillance."
                "|de|Alarmtyp des Analogausgangs- Der Wert, den Analogausgang 1 annimmt, wenn das Feldgerät einen "
                "Fehler erkennt."
                "|kt|anarogusyuturyoku ara-mu taipu- fwi-rudodebaisuga kosyouwo kennsyutusita tokino anarogusyuturyoku "
                "1 no ataidesu.",
        .classes = {4},
        .type = Enumerated{.defaultValue = 253,
                           .entries = {{0, "Hi|fr|Haut|de|Hoch"},
                                       {1, "Lo|fr|Bas|de|Tief"},
                                       {251, texts::none},
                                       {253, texts::special}}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "meas_transfer_function",
        .label = "Xfer fnctn|fr|Fonct transfert|de|Übertr.-Funktion|kt|denntatu kannsuu",
        .help = "Transfer Function- The function that relates the Primary Variable to analog output 1."
                "|fr|Fonction de transfert- La fonction qui relie la variable primaire à la sortie analogique 1."
                "|de|Übertragungsfunktion- Die Funktion, die die Primärvariable mit dem Analogausgang 1 verknüpft."
                "|kt|denntatu kannsuu- puraimari hennsuuto anarogusyuturyoku 1 wo kannrennzukeru kannsuudesu.",
        .classes = {4},
        .type = Enumerated{.defaultValue = 253, .entries = {{0, linear}, {1, squareRoot}, {253, texts::special}}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "meas_upper_range_value",
        .label = "PV URV|fr|PV VHE|de|PV MBE|kt|.b.PV URV.e.",
        .help =
            "Upper Range Value- The value of the Primary Variable that corresponds to 100 percent of range and "
            "20 mA."
            "|fr|Valeur haute d'échelle- La valeur de la variable primaire qui correspond à 100 pour cent de "
            "l'échelle et à 20 mA."
            "|de|Messende- Der Wert der Primärvariablen, der 100 Prozent des Messbereichs und 20 mA entspricht."
            "|kt|rennzi zyougennti- rennzino 100 pa-sennto to .b.20 mA.e.ni taiousuru puraimari hennsuuno ataidesu.",
        .classes = {2},
        .type = Float{.display = ".2f", .edit = ".2f"},
    },
    VariableRow{
        .name = "meas_lower_range_value",
        .label = "PV LRV|fr|PV VBE|de|PV MBA|kt|.b.PV LRV.e.",
        .help = "Lower Range Value- The value of the Primary Variable that corresponds to 0 percent of range and "
                "4 mA."
                "|fr|Valeur basse d'échelle- La valeur de la variable primaire qui correspond à 0 pour cent de "
                "l'échelle et à 4 mA."
                "|de|Messanfang- Der Wert der Primärvariablen, der 0 Prozent des Messbereichs und 4 mA entspricht."
                "|kt|rennzi kagennti- rennzino 0 pa-sennto to .b.4 mA.e.ni taiousuru puraimari hennsuuno ataidesu.",
        .classes = {2},
        .type = Float{.display = ".2f", .edit = ".2f"},
    },
    VariableRow{
        .name = "meas_damping_value",
        .label = "PV Damp|fr|PV Amort|de|PV Dämpfung|kt|.b.PV .e.dannpinngu",
        .help =
            "Damping Value- The time constant of the filter that the Field Device applies to the Primary "
            "Variable, in seconds."
            "|fr|Valeur d'amortissement- La constante de temps du filtre que l'appareil de terrain applique à la "
            "variable primaire, en secondes."
            "|de|Dämpfung- Die Zeitkonstante des Filters, den das Feldgerät auf die Primärvariable anwendet, in "
            "Sekunden."
            "|kt|dannpinnguti- fwi-rudodebaisuga puraimari hennsuuni tekiyousuru fwiruta-no zikann teisuudesu (byou).",
        .unit = texts::seconds,
        .classes = {2},
        .type = Float{.display = ".2f", .edit = ".2f"},
    },
};

// The same compile-time check, applied to the primary variable block. Each array gets its own
// call, so a row moved from universal into primaryVariable is checked in its new place.
// meas_sensor_units here copies from units_code, which lives in universal rather than in this
// array. A failure here stops the build just as the earlier check does, and it points to the
// thirteen rows above.
static_assert(rowsAreWellFormed(primaryVariable));

}  // namespace

// Returns the 44 universal rows as a read-only view. The array lives in this unnamed namespace
// with static storage duration, so the returned span stays valid for the whole program and may be
// kept. Callers walking the span see the rows in the order they are declared above, so reordering
// rows changes what they see. The element type is const, so no caller can change a row through the
// span.
std::span<const VariableRow> universalRows() { return universal; }
// Returns the thirteen primary variable rows, from meas_value_units to meas_damping_value, as a
// separate span. Like universalRows, it views static data, so the span never dangles, and its
// elements are const. These rows are not part of the universal span, so a caller that needs both
// groups must call both functions.
std::span<const VariableRow> primaryVariableRows() { return primaryVariable; }

}  // namespace variables
