// The device's response-code vocabulary: every (code, type, description)
// that one of its commands lists, under the key the command names it by.
// The descriptions are passed to the host whole, every language included.
#pragma once

#include <array>
#include <cstddef>

#include "commands/record.hpp"

namespace commands {

// Rows aligned by hand: clang-format 14 cannot align table rows (AlignArrayOfStructures
// crashes on some of our files), so the tables are kept out of it.
// clang-format off
inline constexpr std::array<ResponseCode, 21> responseCodeVocabulary{{
    {Rc::R01, 0,  success,        "No specific error|fr|Pas d'erreur spécifique|de|Kein spez.Fehler|kt|tokuteino era-ha arimasenn"},
    {Rc::R02, 2,  success,        "Option not available|de|Option nicht verfuegbar"},
    {Rc::R03, 2,  dataEntryError, "Invalid selection|fr|Mauvaise sélection|de|Ungültige Wahl|kt|mukouna senntakudesu"},
    {Rc::R04, 3,  dataEntryError, "Value was too high|fr|Val trop haute|de|Wert war zu hoch|kt|suutiga takasugimasu"},
    {Rc::R05, 4,  dataEntryError, "Value was too low|fr|Val trop basse|de|Wert w.z.niedrig|kt|suutiga hikusugimasu"},
    {Rc::R06, 5,  miscError,      "Too few data bytes received|fr|Trop peu d'octets reçus|de|Zu wenig Datenbytes empfang|kt|tadasiku tuusinnsaremasenndesita"},
    {Rc::R07, 6,  dataEntryError, "INVALID VALUE SELECTION"},
    {Rc::R08, 6,  miscError,      "Field device specific error|fr|Erreur spécifique instrument|de|Feldgeräte-spez.Fehler|kt|fwi-rudodebaisu era-"},
    {Rc::R09, 7,  success,        "In write protect mode|fr|En mode protection d'écriture|de|Schreibschutz aktiv|kt|kakikomikinnsi mo-do"},
    {Rc::R10, 7,  modeError,      "In write protect mode|fr|En mode protection d'écriture|de|Schreibschutz aktiv|kt|kakikomikinnsi mo-do"},
    {Rc::R11, 8,  firstWarning,   "Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf nächstmögl.Wert gesetzt|kt|tikai ataini seltutosimasu"},
    {Rc::R12, 8,  secondWarning,  "Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to ziltukoutyuudesu"},
    {Rc::R13, 8,  secondWarning,  "Update fail|fr|La mise à jour a échoué|de|Fehlerbehebung|kt|altupude-toni siltupaisimasita"},
    {Rc::R14, 9,  dataEntryError, "Lower range value too high|fr|Val basse éch trop haute|de|Meßanfang zu hoch|kt|.b.Lower .e.rennzino ataiga takasugimasu"},
    {Rc::R15, 10, dataEntryError, "Lower range value too low|fr|Val basse éch trop basse|de|Meßanfang zu niedrig|kt|.b.Lower .e.rennzino ataiga hikusugimasu"},
    {Rc::R16, 11, dataEntryError, "Upper range value too high|fr|Valeur haute éch trop haute|de|Meßende zu hoch|kt|.b.Upper .e.rennzino ataiga takasugimasu"},
    {Rc::R17, 11, modeError,      "In multidrop mode|fr|En mode multipoint|de|Multikommunikat.|kt|marutidoroltupu mo-doni naltuteimasu"},
    {Rc::R18, 12, dataEntryError, "Upper range value too low|fr|Valeur haute éch trop basse|de|Meßende zu niedrig|kt|.b.Upper .e.rennzino ataiga hikusugimasu"},
    {Rc::R19, 13, dataEntryError, "Lower range value and upper range value out of limits|fr|Valeurs haute et basse éch hors limites|de|Meßanfang und -ende außerhalb Meßgrenzen|kt|.b.Lower .e.rennzino ataito .b.Upper .e.rennzino ataiga rimiltutowo koeteimasu"},
    {Rc::R20, 14, firstWarning,   "Span too small|fr|Etendue de mesure réglée trop petite|de|Meßsp.zu klein|kt|supannwo hirogetekudasai"},
    {Rc::R21, 16, modeError,      "Access restricted|fr|Accès limité|de|Zugriff eingeschr|kt|siyouseigennsareteimasu"},
}};
// clang-format on

constexpr const ResponseCode& entry(Rc key) { return responseCodeVocabulary[static_cast<std::size_t>(key)]; }

// The table is indexed by key.
static_assert([] {
    for (std::size_t i = 0; i < responseCodeVocabulary.size(); ++i) {
        if (static_cast<std::size_t>(responseCodeVocabulary[i].key) != i) {
            return false;
        }
    }
    return true;
}());

// A command lists each code once, in ascending order.
constexpr bool ascendingCodes(const ResponseCodes& codes) {
    for (std::size_t i = 1; i < codes.size(); ++i) {
        if (entry(codes[i - 1]).code >= entry(codes[i]).code) {
            return false;
        }
    }
    return true;
}

}  // namespace commands
