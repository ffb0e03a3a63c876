// HART universal and common-practice variables: the code tables kept as local
// enumerations, identification, status, addressing, burst, and the primary
// variable block.
#include <array>

#include "variables/catalogue.hpp"

namespace variables {
namespace {

// Texts that recur across the code tables.
constexpr std::string_view notUsed = "Not used|fr|Non utilisé|de|Nicht benutzt|kt|Mishiyo";
constexpr std::string_view none = "None|fr|Aucun|de|Keine|kt|Nashi";
constexpr std::string_view unknown = "Unknown|fr|Inconnu|de|Unbekannt|kt|Fumei";
constexpr std::string_view special = "Spcl|fr|Spécial|de|Spezial|kt|Tokushu";

constexpr std::int32_t writeProtectValues[]{0, 1, 250, 251, 252, 253};

constexpr std::array rows{
    // ---- code tables ------------------------------------------------------
    VariableRow{
        .name = "write_protect_code",
        .classes = {12},
        .type = Enumerated{.defaultValue = 253,
                           .entries = {{0, "No|fr|Non|de|Nein|kt|Iie",
                                        "Not Write Protected|fr|Non protégé en écriture|de|Nicht schreibgeschützt|kt|"
                                        "Kakikomi hogo nashi"},
                                       {1, "Yes|fr|Oui|de|Ja|kt|Hai",
                                        "Write Protected|fr|Protégé en écriture|de|Schreibgeschützt|kt|Kakikomi hogo "
                                        "ari"},
                                       {250, notUsed},
                                       {251, none},
                                       {252, unknown},
                                       {253, special}}},
    },
    // ---- identification -------------------------------------------------
    VariableRow{
        .name = "tag",
        .label = "Tag|fr|Repère|de|Messstelle|kt|Tagu",
        .help = "Tag- Text that is associated with the Field Device installation. This text can be used by the user "
                "in any way."
                "|fr|Repère- Texte associé à l'installation de l'appareil de terrain. L'utilisateur peut employer ce "
                "texte à sa convenance."
                "|de|Messstelle- Text, der der Installation des Feldgeräts zugeordnet ist. Der Anwender kann diesen "
                "Text beliebig verwenden."
                "|kt|Tagu- Firudo debaisu no secchi ni kanren suru tekisuto desu. Yuza wa kono tekisuto o jiyu ni "
                "tsukau koto ga dekimasu.",
        .classes = {8},
        .type = PackedAscii{.size = 8},
        .handling = rwWithLock,
    },
    VariableRow{
        .name = "write_protect",
        .label = "Write protect|fr|Protection écriture|de|Schreibschutz|kt|Kakikomi hogo",
        .help =
            "Write Protect- Indicates whether variables can be written to the Field Device, or whether commands "
            "that cause actions to be performed in the Field Device can or cannot occur."
            "|fr|Protection en écriture- Indique si les variables peuvent être écrites dans l'appareil de terrain "
            "et si les commandes qui déclenchent des actions dans l'appareil peuvent être exécutées ou non."
            "|de|Schreibschutz- Zeigt an, ob Variablen in das Feldgerät geschrieben werden können und ob Kommandos, "
            "die Aktionen im Feldgerät auslösen, ausgeführt werden können oder nicht."
            "|kt|Kakikomi hogo- Firudo debaisu ni hensu o kakikomeru ka dou ka, mata firudo debaisu de dosa o "
            "okonau komando o jikko dekiru ka dou ka o shimeshimasu.",
        .classes = {8},
        .type = Enumerated{.defaultValue = 253, .copied = {.from = "write_protect_code", .values = writeProtectValues}},
        .handling = readOnly,
    },
    VariableRow{
        .name = "xmtr_specific_status_3",
        .label = "Status group 4|fr|Groupe d'état 4|de|Statusgruppe 4|kt|Suteitasu guruupu 4",
        .help =
            "Transmitter Specific Status- Status information that is specific to this Field Device (status group 4)."
            "|fr|Etat spécifique du transmetteur- Informations d'état propres à cet appareil de terrain (groupe "
            "d'état 4)."
            "|de|Gerätespezifischer Status- Statusinformationen, die für dieses Feldgerät spezifisch sind "
            "(Statusgruppe 4)."
            "|kt|Toransumitta koyu suteitasu- Kono firudo debaisu ni koyu no suteitasu joho desu (suteitasu guruupu "
            "4).",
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
                         {0x80, "Service function yes|de|Servicefunktion ja", StatusClass{{3, 7, 9}, {allBad}}}},
            },
        .handling = readOnly,
    },
    // ---- primary variable block -------------------------------------------
    VariableRow{
        .name = "meas_value_units",
        .label = "PV unit|fr|Unité PV|de|PV Einheit|kt|.b.PV.e. tan'i",
        .help = "Primary Variable Units- Engineering units associated with the Primary Variable."
                "|fr|Unités de la variable primaire- Unités physiques associées à la variable primaire."
                "|de|Einheit der Primärvariablen- Physikalische Einheit der Primärvariablen."
                "|kt|Puraimari hensu tan'i- Puraimari hensu ni kanren suru kogyo tan'i desu.",
        .classes = {2},
        .type = Enumerated{.defaultValue = 59,
                           .entries = {{59, "pH|kt|.b.pH.e."}, {36, "mV|kt|.b.mV.e."}, {57, "%|kt|.b.%.e."}}},
        .handling = readOnly,
    },
};

static_assert(rowsAreWellFormed(rows));

}  // namespace

std::span<const VariableRow> universalRows() { return rows; }

}  // namespace variables
