// The loop test: the analog output fixed at a current the user chooses, and
// its two abort methods. Before the device has accepted a current an abort
// only reminds the user of the loop; afterwards it ends the fixed current mode.
#include "methods/bodies.hpp"
#include "methods/catalogue.hpp"

namespace methods {
namespace {

// Rows aligned by hand: clang-format 14 cannot align table rows (AlignArrayOfStructures
// crashes on some of our files), so the tables are kept out of it.
// clang-format off
const std::string warnLoop =
    "WARN-Loop should be removed from automatic control|fr|ATTENTION- Sortir la boucle du mode automatique"
    "|de|WARNUNG-Automat. Steuerg. sollte abgeschaltet werd|kt|.b.WARN .e.ru-puno o-tokonntoro-ruwo kaizyositekudasai";
// Each text is an English text followed by translations, each after a |xx| language tag; show
// resolves the whole string through the host's GetDictionaryString.
const std::string chooseLevel =
    "Choose analog output level|fr|Choisir le niveau de sortie analogique|de|Wert Analogausgang wählen"
    "|kt|anarogusyuturyoku reberuwo senntakusitekudasai";
// The semicolon-separated entries stand in the order of the Choice values that the switch in
// loopTest compares with the result of selectFromList.
const std::string levelOptions =
    "4mA;20mA;Other;End|fr|4mA;20mA;Autre;Fin|de|4mA;20mA;Anderer Wert;Ende|kt|4.b.mA;20mA;.e.sonota;syuuryou";
const std::string output = "Output|fr|Sortie|de|Ausgang|kt|syuturyoku";
const std::string abortingOnError =
    "Aborting method due to last error|fr|Abandon dû à la dernière erreur|de|Abbruch Vorgang wg. letzt. Fehler"
    "|kt|era-niyori tyuusisimasita";
const std::string outputFixed =
    "Fld dev output is fixed at %0 mA|fr|La sortie de l'instrument est fixée à %0 mA|de|Ausgang Feldgerät fest auf %0 mA"
    "|kt|fwi-rudodebaisuno syuturyokuwo %0 .b.mA.e.ni koteisiteimasu";
const std::string returningOutput =
    "Returning fld dev to original output|fr|Rétablissement signal de sortie originel"
    "|de|Feldgerät zurück zu Original Ausgang|kt|fwi-rudodebaisuwo motono syuturyokuni modosimasu";
const std::string loopMayReturn =
    "NOTE-Loop may be returned to automatic control|fr|NOTA- La boucle peut être remise en mode automatique"
    "|de|HINWEIS- Autom. Steuerg ev. wieder einschalten|kt|.b.NOTE - .e.ru-puwo o-tokonntoro-runi modositekudasai";

// Where each use of the first dynamic variable's analog value stands in the library source.
constexpr PathSite at4mA{R"(00\\03\\0702\\CMN7_2:  64, 79)", R"(00\\03\\0702\\CMN7_2:  64, 85)"};
// A failed resolution reports as position, colon, message, taking element when element 1 is no
// collection and member when ANALOG_VALUE is missing or no variable.
constexpr PathSite at20mA{R"(00\\03\\0702\\CMN7_2:  68, 79)", R"(00\\03\\0702\\CMN7_2:  68, 85)"};
constexpr PathSite atOther{R"(00\\03\\0702\\CMN7_2:  73,103)", R"(00\\03\\0702\\CMN7_2:  73,109)"};
constexpr PathSite atConfirmation{R"(00\\03\\0702\\CMN7_2: 107, 84)", R"(00\\03\\0702\\CMN7_2: 107, 90)"};
constexpr PathSite atLeave{R"(00\\03\\0702\\CMN7_2: 435, 63)", R"(00\\03\\0702\\CMN7_2: 435, 69)"};
// clang-format on

constexpr std::int32_t displayLength = 60;
// Sent after every choice; its response code picks the confirmation, a shown warning or the abort.
constexpr std::int16_t fixedCurrentCommand = 40;

// The values are the positions of the entries in levelOptions; End and any other index reach the
// default branch.
enum Choice : std::int32_t { choice4mA = 0, choice20mA = 1, choiceOther = 2, choiceEnd = 3 };

// Response codes 3 (value too high) and 4 (value too low) are shown but do not end the test.
bool isRangeWarning(std::int16_t code) { return code == 3 || code == 4; }

}  // namespace

// Repeats choose, assign and send until End or an abort. Example: picking 20mA writes 20.0 into
// the resolved analog value and sends the command; on response code 0 the abort method is swapped
// and the fixed output confirmed.
void loopTest(Run& run) {
    // Three bytes that send fills with the device's answer and responseCode reads.
    auto status = run.charArray(3);
    std::int32_t choice = 0;
    host::IdsArray varId{};
    std::int32_t useAbortMethod = 0;
    auto dispString1 = run.charArray(displayLength);
    auto dispString2 = run.charArray(displayLength);
    std::int32_t slen1 = 0;
    std::int32_t slen2 = 0;
    run.begin();
    // The host sees these function locals under these names, handed over before each dialog.
    run.inScope({{"status", status},
                 {"choice", &choice},
                 {"var_id", &varId},
                 {"use_abort_method", &useAbortMethod},
                 {"disp_string1", dispString1},
                 {"disp_string2", dispString2},
                 {"slen1", &slen1},
                 {"slen2", &slen2}});
    // Shows the abort text for two seconds, then asks for the abort; once the host reports the run
    // aborted, the abort check runs the registered abort methods and ends the body.
    const auto abortOnError = [&] {
        run.show(dispString1, abortingOnError);
        run.delay(2, dispString1);
        run.processAbort();
    };

    slen1 = displayLength;
    slen2 = displayLength;
    run.show(dispString1, warnLoop);
    run.acknowledge(dispString1);
    // Registered before the first send, so an abort before any current is accepted only shows the
    // reminder of returnToNormal.
    run.addAbortMethod("return_to_normal");
    // With every code and status bit set to continueRun, the body itself decides from responseCode
    // which answers end the test.
    run.setAllResponseCodes(continueRun);
    run.setDeviceStatusMask(allStatusBits, continueRun);
    run.setXmtrDeviceStatusMask(allStatusBits, continueRun);
    run.setXmtrAllResponseCodes(continueRun);
    useAbortMethod = 0;
    do {
        run.show(dispString1, chooseLevel);
        run.show(dispString2, levelOptions);
        // For example choosing Other returns 2, which asks the user for the value of the resolved
        // analog value variable.
        choice = run.selectFromList(dispString1, {}, dispString2);
        switch (choice) {
            case choice4mA:
                run.assignFloat(run.resolvePathToVariableName(at4mA), 4.0F);
                break;
            case choice20mA:
                run.assignFloat(run.resolvePathToVariableName(at20mA), 20.0F);
                break;
            case choiceOther: {
                run.show(dispString1, output);
                const auto variable = run.resolvePathToVariableName(atOther);
                run.getDevVarValue(dispString1, {}, variable);
                break;
            }
            // End and any unexpected index ask for the abort, which runs the abort method
            // registered at that moment.
            default:
                run.processAbort();
                break;
        }
        run.send(fixedCurrentCommand, status);
        // useAbortMethod limits the abort-method swap to the first accepted current.
        if (useAbortMethod == 0) {
            if (responseCode(status) != 0 && !isRangeWarning(responseCode(status))) {
                run.displayResponseStatus(fixedCurrentCommand, responseCode(status));
                abortOnError();
            }
            if (responseCode(status) == 0) {
                // From the first accepted current on, an abort must leave the fixed current mode.
                run.removeAbortMethod("return_to_normal");
                run.addAbortMethod("leave_fixed_current_mode");
                useAbortMethod = 1;
            }
        }
        // Codes 3 and 4 are displayed and the loop continues, so the user can pick another level.
        if (responseCode(status) != 0) {
            run.displayResponseStatus(fixedCurrentCommand, responseCode(status));
            if (!isRangeWarning(responseCode(status))) {
                abortOnError();
            }
        } else {
            const auto variable = run.resolvePathToVariableName(atConfirmation);
            varId[0] = run.varId(variable);
            run.show(dispString1, outputFixed);
            run.acknowledge(dispString1, {&varId});
        }
    } while (choice < choiceEnd);
    // The abort method registered at this point finishes the run.
    run.processAbort();
}

// Writes 0 into the analog value variable, then repeats the fixed current command until the device
// answers with response code 0, showing the message for three seconds before each try.
void leaveFixedCurrentMode(Run& run) {
    auto status = run.charArray(3);
    host::IdsArray varId{};
    auto dispString1 = run.charArray(displayLength);
    std::int32_t slen1 = 0;
    run.begin();
    run.inScope({{"status", status}, {"var_id", &varId}, {"disp_string1", dispString1}, {"slen1", &slen1}});

    slen1 = displayLength;
    run.assignFloat(run.resolvePathToVariableName(atLeave), 0.0F);
    run.setAllResponseCodes(continueRun);
    run.setXmtrAllResponseCodes(continueRun);
    run.setDeviceStatusMask(allStatusBits, continueRun);
    run.setXmtrDeviceStatusMask(allStatusBits, continueRun);
    do {
        run.show(dispString1, returningOutput);
        run.delay(3, dispString1);
        run.send(fixedCurrentCommand, status);
        // A failed try only shows its response status; the loop then sends again.
        if (responseCode(status) != 0) {
            run.displayResponseStatus(fixedCurrentCommand, responseCode(status));
        }
    } while (responseCode(status) != 0);
    run.show(dispString1, loopMayReturn);
    run.acknowledge(dispString1);
}

// No device traffic: only the note that the loop may return to automatic control.
void returnToNormal(Run& run) {
    auto dispString1 = run.charArray(displayLength);
    std::int32_t slen1 = 0;
    run.begin();
    run.inScope({{"disp_string1", dispString1}, {"slen1", &slen1}});

    slen1 = displayLength;
    run.show(dispString1, loopMayReturn);
    run.acknowledge(dispString1);
}

}  // namespace methods
