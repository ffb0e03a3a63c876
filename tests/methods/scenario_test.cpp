// Scripted runs of the method bodies in the reference host: each case states
// the dialog and device answers of a whole run and the exact sequence of host
// calls that the body must make, nested abort-method runs included.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "access/access_codes.hpp"
#include "refhost/script.hpp"
#include "support/device.hpp"

namespace {

using json = nlohmann::ordered_json;
using Calls = std::vector<std::string>;

// Joins two expected call lists so scenarios can be written as sums of shared pieces. head is
// taken by value and extended.
Calls operator+(Calls head, const Calls& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A recorded call as one line: texts bare, lists in brackets.
std::string argText(const json& arg) {
    // Strings are written bare, so variable names and texts read as the body passes them.
    if (arg.is_string()) {
        return arg.get<std::string>();
    }
    if (arg.is_array()) {
        std::string text = "[";
        for (std::size_t i = 0; i < arg.size(); ++i) {
            text += (i == 0 ? "" : ", ") + argText(arg[i]);
        }
        return text + "]";
    }
    // Numbers and other values fall back to JSON text, so a double 4.0 stays 4.0 and an integer 1
    // stays 1.
    return arg.dump();
}

// Turns each recorded call into op(args), with args joined by comma and space. For example, op
// SetLocals with one list argument of status and rc becomes SetLocals([status, rc]).
Calls callsOf(const json& result) {
    Calls calls;
    for (const auto& call : result.at("calls")) {
        std::string text = call.at("op").get<std::string>() + "(";
        const auto& args = call.at("args");
        for (std::size_t i = 0; i < args.size(); ++i) {
            text += (i == 0 ? "" : ", ") + argText(args[i]);
        }
        calls.push_back(text + ")");
    }
    return calls;
}

// The access codes are read once for all scenarios. unlock is also kept as text because it appears
// inside expected call strings.
const auto codes = core::accessCodes();
const std::string unlock = std::to_string(codes.unlock);

// ---- script pieces ---------------------------------------------------------

json answer(const char* op) { return {{"op", op}}; }
// A dialog answer that cancels its step. The cases below show the body's next abort check then
// walking the abort methods.
json cancel(const char* op) { return {{"op", op}, {"abort", true}}; }
// Answers a list with the zero-based index of the option chosen. In the loop test, 0 is 4 mA, 1 is
// 20 mA, 2 is another value and 3 is End.
json select(int index) { return {{"op", "SelectFromList"}, {"result", index}}; }
// result is the status of the input and value the number entered. A non-zero result is refused
// even when value is the unlock code.
json localInput(int result, int value) { return {{"op", "GetLocalVarValue"}, {"result", result}, {"value", value}}; }
// Device step expecting this command, and this transaction when given, to be sent.
json sent(int command) { return {{"command", command}}; }
json sent(int command, int transaction) { return {{"command", command}, {"transaction", transaction}}; }
// Device step answering the command with the given response code. The bodies show such a code
// through DisplayResponseStatus.
json answered(int command, int code) { return {{"command", command}, {"response_code", code}}; }
// Device step where the command gets no answer. This keeps the operating-mode and reset bodies in
// their wait loops.
json silent(int command) { return {{"command", command}, {"no_answer", true}}; }
// Device step whose reply sets host variables, such as the device's mode or its code for check.
json replied(int command, int transaction, json reply) {
    return {{"command", command}, {"transaction", transaction}, {"reply", std::move(reply)}};
}

// A whole run script: values preset in the host before the run, then dialog answers in order, then
// device steps in order.
json script(json values, json dialog, json device) {
    return {{"values", std::move(values)}, {"dialog", std::move(dialog)}, {"device", std::move(device)}};
}

// ---- call pieces -------------------------------------------------------------

std::string context(const std::string& method) { return "MethodContext(" + method + ")"; }
// Expected text of an abort check and of the walk through the registered abort methods.
const std::string checked = "IsAborted()";
const std::string walk = "AbortMethods()";

// The six mask settings most bodies start with. Bodies that use a subset or another order get
// their own list below.
const Calls standardMasks{"SetAllResponseCodes(0)",          "SetDeviceStatusMask(255, 0)",
                          "SetCommStatusMask(127, 0)",       "SetXmtrCommStatusMask(127, 0)",
                          "SetXmtrDeviceStatusMask(255, 0)", "SetXmtrAllResponseCodes(0)"};

const std::string enterCode = "Please enter device access code!|de|Bitte Zugangscode eingeben!";
const std::string wrongCode = "Wrong access code!|de|Falscher Zugangscode!";
const std::string pleaseWait = "Please wait|de|Bitte warten";

// The whole nested run of meth_abort_reset. It assigns the unlock code to manu_alarm_enable_code,
// sends it and checks for abort.
const Calls unlockDevice = Calls{context("meth_abort_reset")} + standardMasks +
                           Calls{"AssignInt(manu_alarm_enable_code, " + unlock + ")", "SendTrans(145, 393)", checked};
// The whole run of meth_access_device when the user enters the unlock code with status 0.
const Calls accessDevice = Calls{context("meth_access_device")} + standardMasks +
                           Calls{"SetLocals([status, rc, iCode])",
                                 "GetLocalVarValue(" + enterCode + ", 0, 0)",
                                 checked,
                                 "AssignInt(manu_alarm_enable_code, " + unlock + ")",
                                 "SendTrans(145, 393)",
                                 checked};

// Loop test texts, whole as the body passes them, and their English sections as shown.
const std::string t1 =
    "WARN-Loop should be removed from automatic control|fr|ATTENTION- Sortir la boucle du mode automatique|de|WARNUNG-"
    "Automat. Steuerg. sollte abgeschaltet werd|kt|.b.WARN .e.ru-puno o-tokonntoro-ruwo kaizyositekudasai";
const std::string t2 =
    "Choose analog output level|fr|Choisir le niveau de sortie analogique|de|Wert Analogausgang "
    "wählen|kt|anarogusyuturyoku reberuwo senntakusitekudasai";
const std::string t3 =
    "4mA;20mA;Other;End|fr|4mA;20mA;Autre;Fin|de|4mA;20mA;Anderer Wert;Ende|kt|4.b.mA;20mA;.e.sonota;syuuryou";
const std::string t4 = "Output|fr|Sortie|de|Ausgang|kt|syuturyoku";
const std::string t5 =
    "Aborting method due to last error|fr|Abandon dû à la dernière erreur|de|Abbruch Vorgang wg. "
    "letzt. Fehler|kt|era-niyori tyuusisimasita";
const std::string t6 =
    "Fld dev output is fixed at %0 mA|fr|La sortie de l'instrument est fixée à %0 mA|de|Ausgang "
    "Feldgerät fest auf %0 mA|kt|fwi-rudodebaisuno syuturyokuwo %0 .b.mA.e.ni koteisiteimasu";
const std::string t7 =
    "Returning fld dev to original output|fr|Rétablissement signal de sortie originel|de|Feldgerät "
    "zurück zu Original Ausgang|kt|fwi-rudodebaisuwo motono syuturyokuni modosimasu";
const std::string t8 =
    "NOTE-Loop may be returned to automatic control|fr|NOTA- La boucle peut être remise en mode "
    "automatique|de|HINWEIS- Autom. Steuerg ev. wieder einschalten|kt|.b.NOTE - .e.ru-puwo "
    "o-tokonntoro-runi modositekudasai";
// The English section of a text is everything before the first '|', for example Output from t4. A
// text without '|' comes back whole, since find gives npos.
std::string english(const std::string& text) { return text.substr(0, text.find('|')); }

// The locals the loop test declares before each dialog call, repeated each time in the trace.
const std::string loopLocals =
    "SetLocals([status, choice, var_id, use_abort_method, disp_string1, disp_string2, slen1, slen2])";
const std::string analogValue = "meas_analog_value";

// Opening of the loop test: warning, check, and only then return_to_normal registered as the abort
// method, followed by four masks. A cancel at the warning therefore runs no abort method.
const Calls loopTestStart = Calls{context("loop_test"),
                                  "GetDictionaryString(" + t1 + ")",
                                  loopLocals,
                                  "Acknowledge(" + english(t1) + ", 0)",
                                  checked,
                                  "AddAbortMethod(return_to_normal)",
                                  "SetAllResponseCodes(0)",
                                  "SetDeviceStatusMask(255, 0)",
                                  "SetXmtrDeviceStatusMask(255, 0)",
                                  "SetXmtrAllResponseCodes(0)"};
const Calls chooseLevel = {"GetDictionaryString(" + t2 + ")", "GetDictionaryString(" + t3 + ")", loopLocals,
                           "SelectFromList(" + english(t2) + ", 0, " + english(t3) + ")", checked};
// One chosen current: pick a level, assign it as a float to the analog value, send command 40 and
// check. fix("4.0") is the trace for choice 0.
Calls fix(const std::string& current) {
    return chooseLevel + Calls{"AssignFloat(" + analogValue + ", " + current + ")", "Send(40)", checked};
}
// After the first accepted current the abort method changes from return_to_normal to
// leave_fixed_current_mode. An abort from then on leaves the fixed current.
const Calls switchToLeave = {"RemoveAbortMethod(return_to_normal)", "AddAbortMethod(leave_fixed_current_mode)"};
// Confirms the fixed output. id is the variable id placed in the acknowledgement's list of values.
Calls confirmFixed(const std::string& id) {
    return {"VarId(" + analogValue + ")",
            checked,
            "GetDictionaryString(" + t6 + ")",
            loopLocals,
            "Acknowledge(" + english(t6) + ", [" + id + "])",
            checked};
}
// Choosing End aborts the body on purpose, so the walk runs whichever abort method is registered
// at that point.
const Calls endChosen = chooseLevel + Calls{"ProcessAbort()", checked, walk};
// A rejected current shows the error text for 2 seconds and then aborts the same way End does.
const Calls abortOnError = {"GetDictionaryString(" + t5 + ")",
                            loopLocals,
                            "Delay(2, " + english(t5) + ", 0)",
                            checked,
                            "ProcessAbort()",
                            checked,
                            walk};
// The whole nested run of return_to_normal, which only shows the note.
const Calls returnToNormal = {context("return_to_normal"), "GetDictionaryString(" + t8 + ")",
                              "SetLocals([disp_string1, slen1])", "Acknowledge(" + english(t8) + ", 0)", checked};
const std::string leaveLocals = "SetLocals([status, var_id, disp_string1, slen1])";
// leave_fixed_current_mode first assigns 0.0 to the analog value and sets its masks. leaveAttempt
// sends 40 and is repeated while the device refuses. leaveEnd shows the closing note.
const Calls leaveStart = {
    context("leave_fixed_current_mode"), "AssignFloat(" + analogValue + ", 0.0)", "SetAllResponseCodes(0)",
    "SetXmtrAllResponseCodes(0)",        "SetDeviceStatusMask(255, 0)",           "SetXmtrDeviceStatusMask(255, 0)"};
const Calls leaveAttempt = {
    "GetDictionaryString(" + t7 + ")", leaveLocals, "Delay(3, " + english(t7) + ", 0)", checked, "Send(40)", checked};
const Calls leaveEnd = {"GetDictionaryString(" + t8 + ")", leaveLocals, "Acknowledge(" + english(t8) + ", 0)", checked};

// One scripted run: the method to start, its script and the exact expected calls. inAbort starts
// the method as an abort-method run.
struct Scenario {
    std::string title;
    std::string method;
    json script;
    Calls calls;
    bool inAbort = false;
};

class MethodScenarios : public ::testing::Test {
protected:
    // Each run loads its own device, so no host value or session state carries over between
    // scenarios.
    json run(const Scenario& scenario) {
        support::LoadedDevice device;
        return refhost::runScript(device.session, scenario.method, scenario.script, scenario.inAbort);
    }
    void check(const std::vector<Scenario>& scenarios) {
        for (const auto& scenario : scenarios) {
            // Labels any mismatch with the scenario title, since all scenarios of a test go
            // through one EXPECT.
            SCOPED_TRACE(scenario.title);
            EXPECT_EQ(callsOf(run(scenario)), scenario.calls);
        }
    }
};

// Only input status 0 with the unlock code gets written. Any other code or status sends nothing
// and shows the refusal. The edit hooks back up the code before an edit and restore the backup
// only when the lock code was entered.
TEST_F(MethodScenarios, AccessAndLocking) {
    // empty presets no host value, and none is an empty dialog or device script.
    const json empty = json::object();
    const json none = json::array();
    check({
        {"the unlock code is written to the device", "meth_access_device",
         script(empty, {localInput(0, codes.unlock)}, {sent(145, 393)}), accessDevice},
        {"another code is refused", "meth_access_device",
         script(empty, {localInput(0, codes.unlock + 1), answer("Acknowledge")}, none),
         Calls{context("meth_access_device")} + standardMasks +
             Calls{"SetLocals([status, rc, iCode])", "GetLocalVarValue(" + enterCode + ", 0, 0)", checked,
                   "SetLocals([status, rc, iCode])", "Acknowledge(" + wrongCode + ", 0)", checked}},
        {"a failed input is refused even with the unlock code", "meth_access_device",
         script(empty, {localInput(1, codes.unlock), answer("Acknowledge")}, none),
         Calls{context("meth_access_device")} + standardMasks +
             Calls{"SetLocals([status, rc, iCode])", "GetLocalVarValue(" + enterCode + ", 0, 0)", checked,
                   "SetLocals([status, rc, iCode])", "Acknowledge(" + wrongCode + ", 0)", checked}},
        {"a cancelled input ends the body", "meth_access_device", script(empty, {cancel("GetLocalVarValue")}, none),
         Calls{context("meth_access_device")} + standardMasks +
             Calls{"SetLocals([status, rc, iCode])", "GetLocalVarValue(" + enterCode + ", 0, 0)", checked, walk}},
        {"the code is written as the host holds it", "meth_protect_device",
         script({{"manu_alarm_enable_code", 1234}}, none, {sent(145, 393)}),
         Calls{context("meth_protect_device")} + standardMasks + Calls{"SendTrans(145, 393)", checked}},
        {"restoring access as an abort method", "meth_abort_reset", script(empty, none, {sent(145, 393)}), unlockDevice,
         true},
        {"the pre-edit action keeps the old code",
         "manu_alarm_enable_code_pre_edit",
         script(empty, none, none),
         {context("manu_alarm_enable_code_pre_edit"), "VAssign(manu_alarm_enable_code_backup, manu_alarm_enable_code)",
          "SaveValues()"}},
        {"an edit to the lock code is undone",
         "manu_alarm_enable_code_post_edit",
         script({{"manu_alarm_enable_code", codes.lock}}, none, none),
         {context("manu_alarm_enable_code_post_edit"), "LVarValue(manu_alarm_enable_code)",
          "VAssign(manu_alarm_enable_code, manu_alarm_enable_code_backup)", "SaveValues()"}},
        {"any other edited code stays",
         "manu_alarm_enable_code_post_edit",
         script({{"manu_alarm_enable_code", codes.lock - 1}}, none, none),
         {context("manu_alarm_enable_code_post_edit"), "LVarValue(manu_alarm_enable_code)"}},
    });
}

// init_download reads the device's code for check. When that code equals the lock code, it assigns
// and saves __RIR__abort_process as 1 so the host stops the download.
TEST_F(MethodScenarios, DownloadHooks) {
    const json empty = json::object();
    const json none = json::array();
    // Common opening of init_download, up to reading the code the device returned.
    const Calls initStart = {context("__RIR__init_download"),
                             "SetDeviceStatusMask(255, 0)",
                             "SetXmtrAllResponseCodes(0)",
                             "SendCommandTrans(144, 394)",
                             checked,
                             "LVarValue(manu_alarm_enable_code_for_check)"};
    // pre_download reads the host mode and the device mode, backs up the lock code, and sends the
    // unlock code for check. The rest depends on whether the two modes differ.
    const Calls preStart = Calls{context("__RIR__pre_download")} + standardMasks +
                           Calls{"IVarValue(manu_mode)",
                                 "SendCommandTrans(144, 264)",
                                 checked,
                                 "IVarValue(manu_mode_cached)",
                                 "SendCommandTrans(144, 394)",
                                 checked,
                                 "LVarValue(manu_alarm_enable_code_for_check)",
                                 "LAssign(manu_alarm_enable_code_backup, " + std::to_string(codes.lock) + ")",
                                 "LAssign(manu_alarm_enable_code_for_check, " + unlock + ")",
                                 "SaveValues()",
                                 "SendCommandTrans(145, 394)",
                                 checked};
    const std::string modeWarning =
        "Oper. mode changes, communication may be interrupted|de|Betriebsart ändert sich, "
        "Kommunikation könnte unterbrochen werden";
    // Device steps for pre_download: the device reports the given mode and the lock code. The host
    // holds mode 1 in every case below.
    const auto preDevice = [&](int deviceMode) {
        return json::array({replied(144, 264, {{"manu_mode_cached", deviceMode}}),
                            replied(144, 394, {{"manu_alarm_enable_code_for_check", codes.lock}})});
    };
    // Device mode 0 differs from host mode 1. The device must see the unlock write, the mode write
    // 145/258 and a second unlock write, in that order.
    auto preChanged = preDevice(0);
    preChanged.push_back(sent(145, 394));
    preChanged.push_back(sent(145, 258));
    preChanged.push_back(sent(145, 394));
    // Same mode on both sides, so only the one unlock write follows the reads.
    auto preSame = preDevice(1);
    preSame.push_back(sent(145, 394));
    // A cancelled warning leaves the first unlock write as the last send.
    auto preCancelled = preDevice(0);
    preCancelled.push_back(sent(145, 394));
    check({
        {"a locked device stops the download", "__RIR__init_download",
         script(empty, none, {replied(144, 394, {{"manu_alarm_enable_code_for_check", codes.lock}})}),
         initStart + Calls{"IAssign(__RIR__abort_process, 1)", "SaveValues()"}},
        {"an unlocked device lets it go on", "__RIR__init_download",
         script(empty, none, {replied(144, 394, {{"manu_alarm_enable_code_for_check", codes.unlock}})}), initStart},
        {"the same operating mode unlocks once", "__RIR__pre_download", script({{"manu_mode", 1}}, none, preSame),
         preStart},
        {"a new operating mode is written with a warning and unlocked again", "__RIR__pre_download",
         script({{"manu_mode", 1}}, {answer("Acknowledge")}, preChanged),
         preStart + Calls{"SetLocals([iDevice, iDTM])", "Acknowledge(" + modeWarning + ", 0)", checked,
                          "SendCommandTrans(145, 258)", checked,
                          "LAssign(manu_alarm_enable_code_for_check, " + unlock + ")", "SaveValues()",
                          "SendCommandTrans(145, 394)", checked}},
        {"a cancelled warning writes no mode", "__RIR__pre_download",
         script({{"manu_mode", 1}}, {cancel("Acknowledge")}, preCancelled),
         preStart + Calls{"SetLocals([iDevice, iDTM])", "Acknowledge(" + modeWarning + ", 0)", checked, walk}},
        {"the code from before the download is written back",
         "__RIR__post_download",
         script(empty, none, {sent(145, 393)}),
         {context("__RIR__post_download"), "VAssign(manu_alarm_enable_code, manu_alarm_enable_code_backup)",
          "SaveValues()", "SendCommandTrans(145, 393)", checked}},
    });
}

TEST_F(MethodScenarios, OperatingMode) {
    const json empty = json::object();
    const json none = json::array();
    // Each mode method registers meth_access_device as its abort method before sending the mode
    // write. Ending the wait, by answer or cancel, therefore always asks for the access code.
    const Calls start =
        Calls{"AddAbortMethod(meth_access_device)"} + standardMasks + Calls{"SendTrans(145, 258)", checked};
    // One wait for the device: poll with command 0, then show the wait message for 2 seconds.
    const Calls wait = {"Send(0)", checked, "SetLocals([status])", "Delay(2, " + pleaseWait + ", 0)", checked};
    // A wait that is not cancelled is followed by reading the last send result. A silent device
    // sends the body round again, so silent, silent, then answered gives three rounds.
    const Calls waitAgain = wait + Calls{"LastSendResult()"};
    const json access = localInput(0, codes.unlock);
    check({
        {"a device that answers at once: one wait, then the access code", "meth_manu_mode_pH",
         script(empty, {answer("Delay"), access}, {sent(145, 258), sent(0), sent(145, 393)}),
         Calls{context("meth_manu_mode_pH")} + start + waitAgain + Calls{"ProcessAbort()", checked, walk} +
             accessDevice},
        {"waits as long as the device does not answer", "meth_manu_mode_ORP_mV",
         script(empty, {answer("Delay"), answer("Delay"), answer("Delay"), access},
                {sent(145, 258), silent(0), silent(0), sent(0), sent(145, 393)}),
         Calls{context("meth_manu_mode_ORP_mV")} + start + waitAgain + waitAgain + waitAgain +
             Calls{"ProcessAbort()", checked, walk} + accessDevice},
        {"cancelling the wait asks for the access code at once", "meth_manu_mode_ORP_proc",
         script(empty, {cancel("Delay"), access}, {sent(145, 258), silent(0), sent(145, 393)}),
         Calls{context("meth_manu_mode_ORP_proc")} + start + wait + Calls{walk} + accessDevice},
        {"the mode is read back after a write",
         "manu_mode_post_write",
         script(empty, none, {sent(144, 258)}),
         {context("manu_mode_post_write"), "SendCommandTrans(144, 258)", checked}},
    });
    // manu_mode_update writes and saves a unit value chosen by the mode. The pairs are the values
    // expected for modes 0, 1 and 2.
    for (const auto& [mode, unit] : std::vector<std::pair<int, const char*>>{{0, "59"}, {1, "36"}, {2, "57"}}) {
        check({{"the unit follows the mode",
                "manu_mode_update",
                script({{"manu_mode", mode}}, none, none),
                {context("manu_mode_update"), "IVarValue(manu_mode)",
                 std::string("IAssign(meas_value_units, ") + unit + ")", "SaveValues()"}}});
    }
}

TEST_F(MethodScenarios, Resets) {
    const json empty = json::object();
    const json none = json::array();
    // Reset bodies ask for the code before registering any abort method. A wrong code therefore
    // ends with only the refusal and no walk.
    const Calls askCode = {"SetLocals([rc, iCode])", "GetLocalVarValue(" + enterCode + ", 0, 0)", checked};
    const Calls refused = askCode + Calls{"SetLocals([rc, iCode])", "Acknowledge(" + wrongCode + ", 0)", checked};
    const Calls wait = {"Send(0)", checked, "SetLocals([status, rc, iCode])", "Delay(2, " + pleaseWait + ", 0)",
                        checked};
    // After a good code the reset registers meth_abort_reset, so the walk at its end always
    // restores access.
    const Calls resetStart = askCode + Calls{"AddAbortMethod(meth_abort_reset)"} + standardMasks;
    const Calls masterMasks = {"SetCommStatusMask(127, 1)",
                               "SetAllResponseCodes(0)",
                               "SetDeviceStatusMask(255, 0)",
                               "SetCommStatusMask(255, 1)",
                               "SetNoDevice(1)",
                               "SetXmtrCommStatusMask(127, 1)",
                               "SetXmtrDeviceStatusMask(255, 0)",
                               "SetXmtrAllResponseCodes(0)",
                               "SetXmtrCommStatusMask(255, 1)",
                               "SetXmtrNoDevice(1)"};
    // The two flag resets set the same four masks in different orders, and the order is part of
    // each expected trace.
    const Calls changedFlagMasks = {"SetAllResponseCodes(0)", "SetDeviceStatusMask(255, 0)",
                                    "SetXmtrDeviceStatusMask(255, 0)", "SetXmtrAllResponseCodes(0)"};
    const Calls ccfMasks = {"SetAllResponseCodes(0)", "SetXmtrAllResponseCodes(0)", "SetDeviceStatusMask(255, 0)",
                            "SetXmtrDeviceStatusMask(255, 0)"};
    const json access = localInput(0, codes.unlock);
    // A cancelled wait skips LastSendResult and goes straight to the walk, and the nested
    // meth_abort_reset still runs to its own check. A refusal code from command 42 or 38 is shown
    // in place of the OK delay.
    check({
        {"a wrong code resets nothing", "meth_sensor_reset",
         script(empty, {localInput(0, codes.unlock + 2), answer("Acknowledge")}, none),
         Calls{context("meth_sensor_reset")} + refused},
        {"sensor reset: write, wait for the device, unlock", "meth_sensor_reset",
         script({{"manu_reset_device", 2}}, {access, answer("Delay"), answer("Delay")},
                {sent(145, 404), silent(0), sent(0), sent(145, 393)}),
         Calls{context("meth_sensor_reset")} + resetStart + Calls{"SendTrans(145, 404)", checked} + wait +
             Calls{"LastSendResult()"} + wait + Calls{"LastSendResult()", "ProcessAbort()", checked, walk} +
             unlockDevice},
        {"general reset returns to pH first", "meth_general_reset",
         script(empty, {access, answer("Delay")}, {sent(145, 404), sent(0), sent(145, 393)}),
         Calls{context("meth_general_reset")} + resetStart +
             Calls{"AssignInt(manu_mode, 0)", "SendTrans(145, 404)", checked} + wait +
             Calls{"LastSendResult()", "ProcessAbort()", checked, walk} + unlockDevice},
        {"a cancelled wait still unlocks, and the unlock is not stopped by the abort", "meth_sensor_reset",
         script(empty, {access, cancel("Delay")}, {sent(145, 404), silent(0), sent(145, 393)}),
         Calls{context("meth_sensor_reset")} + resetStart + Calls{"SendTrans(145, 404)", checked} + wait + Calls{walk} +
             unlockDevice},
        {"master reset", "master_reset_method", script(empty, {answer("Acknowledge"), answer("Delay")}, {sent(42)}),
         Calls{context("master_reset_method")} + masterMasks +
             Calls{"SetLocals([status])", "Acknowledge(Perform master reset ?, 0)", checked, "Send(42)", checked,
                   "SetLocals([status])", "Delay(2, OK, 0)", checked}},
        {"master reset refused by the device", "master_reset_method",
         script(empty, {answer("Acknowledge"), answer("DisplayResponseStatus")}, {answered(42, 16)}),
         Calls{context("master_reset_method")} + masterMasks +
             Calls{"SetLocals([status])", "Acknowledge(Perform master reset ?, 0)", checked, "Send(42)", checked,
                   "DisplayResponseStatus(42, 16)", checked}},
        {"master reset cancelled at the question", "master_reset_method", script(empty, {cancel("Acknowledge")}, none),
         Calls{context("master_reset_method")} + masterMasks +
             Calls{"SetLocals([status])", "Acknowledge(Perform master reset ?, 0)", checked, walk}},
        {"changed flag reset", "reset_changed_flag",
         script(empty, {answer("Acknowledge"), answer("Delay")}, {sent(38)}),
         Calls{context("reset_changed_flag")} + changedFlagMasks +
             Calls{"SetLocals([status])", "Acknowledge(Reset changed flag ?, 0)", checked, "Send(38)", checked,
                   "SetLocals([status])", "Delay(2, OK, 0)", checked}},
        {"changed flag reset refused", "reset_changed_flag",
         script(empty, {answer("Acknowledge"), answer("DisplayResponseStatus")}, {answered(38, 6)}),
         Calls{context("reset_changed_flag")} + changedFlagMasks +
             Calls{"SetLocals([status])", "Acknowledge(Reset changed flag ?, 0)", checked, "Send(38)", checked,
                   "DisplayResponseStatus(38, 6)", checked}},
        {"the host's flag reset ends silently", "__RIR__ResetCCFMethod", script(empty, none, {sent(38)}),
         Calls{context("__RIR__ResetCCFMethod")} + ccfMasks + Calls{"Send(38)", checked}},
        {"the host's flag reset shows a refusal", "__RIR__ResetCCFMethod",
         script(empty, {answer("DisplayResponseStatus")}, {answered(38, 6)}),
         Calls{context("__RIR__ResetCCFMethod")} + ccfMasks +
             Calls{"Send(38)", checked, "DisplayResponseStatus(38, 6)", checked}},
        {"the pause after a reset write", "pause_after_reset_device",
         script(empty, {answer("Delay")}, {sent(144, 404)}),
         Calls{context("pause_after_reset_device")} + standardMasks +
             Calls{"SetLocals([])",
                   "Delay(15, Reset in progress. Some read transactions can have errors now. Please wait!|de|Bitte "
                   "warten bis das Gerät resettet wird. Manche Lesetransaktionen können unterbrochen werden, 0)",
                   checked, "SendCommandTrans(144, 404)", checked}},
    });
}

TEST_F(MethodScenarios, LoopTest) {
    const json empty = json::object();
    const json none = json::array();
    const json leaveAnswers = json::array({answer("Delay"), answer("Acknowledge")});
    // Builds the dialog from the answers the loop test itself uses. When leave is set, it adds the
    // Delay and Acknowledge that leave_fixed_current_mode asks for once it runs as the abort
    // method.
    auto dialog = [&](std::vector<json> answers, bool leave) {
        json all = json::array();
        for (auto& a : answers) {
            all.push_back(std::move(a));
        }
        if (leave) {
            for (const auto& a : leaveAnswers) {
                all.push_back(a);
            }
        }
        return all;
    };
    // The variable id expected for the analog value, as it appears in the confirmation's list.
    const std::string id = "1";
    // Response codes 3 and 4 are shown and the test goes on, while 5 and 7 end it through
    // abortOnError. leave_fixed_current_mode sends again after code 16 and ends at the next
    // accepted send. Only an accepted current switches the abort method, and only the first time.
    check({
        {"cancelling the warning runs no abort method",
         "loop_test",
         script(empty, {cancel("Acknowledge")}, none),
         {context("loop_test"), "GetDictionaryString(" + t1 + ")", loopLocals, "Acknowledge(" + english(t1) + ", 0)",
          checked, walk}},
        {"End before any current only shows the note", "loop_test",
         script(empty, {answer("Acknowledge"), select(3), answer("Acknowledge")}, none),
         loopTestStart + endChosen + returnToNormal},
        {"4 mA accepted, confirmed, then End leaves the fixed current mode", "loop_test",
         script(empty, dialog({answer("Acknowledge"), select(0), answer("Acknowledge"), select(3)}, true),
                {sent(40), sent(40)}),
         loopTestStart + fix("4.0") + switchToLeave + confirmFixed(id) + endChosen + leaveStart + leaveAttempt +
             leaveEnd},
        {"20 mA", "loop_test",
         script(empty, dialog({answer("Acknowledge"), select(1), answer("Acknowledge"), select(3)}, true),
                {sent(40), sent(40)}),
         loopTestStart + fix("20.0") + switchToLeave + confirmFixed(id) + endChosen + leaveStart + leaveAttempt +
             leaveEnd},
        {"another value entered by the user", "loop_test",
         script(empty,
                dialog({answer("Acknowledge"), select(2), json{{"op", "GetDevVarValue"}, {"value", 12.5}},
                        answer("Acknowledge"), select(3)},
                       true),
                {sent(40), sent(40)}),
         loopTestStart + chooseLevel +
             Calls{"GetDictionaryString(" + t4 + ")", loopLocals,
                   "GetDevVarValue(" + english(t4) + ", 0, " + analogValue + ")", checked, "Send(40)", checked} +
             switchToLeave + confirmFixed(id) + endChosen + leaveStart + leaveAttempt + leaveEnd},
        {"response code 3 is shown and the test goes on; the next 0 switches the abort method", "loop_test",
         script(empty,
                dialog({answer("Acknowledge"), select(0), answer("DisplayResponseStatus"), select(1),
                        answer("Acknowledge"), select(3)},
                       true),
                {answered(40, 3), sent(40), sent(40)}),
         loopTestStart + fix("4.0") + Calls{"DisplayResponseStatus(40, 3)", checked} + fix("20.0") + switchToLeave +
             confirmFixed(id) + endChosen + leaveStart + leaveAttempt + leaveEnd},
        {"response code 4 after the switch does not switch again", "loop_test",
         script(empty,
                dialog({answer("Acknowledge"), select(0), answer("Acknowledge"), select(1),
                        answer("DisplayResponseStatus"), select(0), answer("Acknowledge"), select(3)},
                       true),
                {sent(40), answered(40, 4), sent(40), sent(40)}),
         loopTestStart + fix("4.0") + switchToLeave + confirmFixed(id) + fix("20.0") +
             Calls{"DisplayResponseStatus(40, 4)", checked} + fix("4.0") + confirmFixed(id) + endChosen + leaveStart +
             leaveAttempt + leaveEnd},
        {"an error before the first accepted current ends through return_to_normal", "loop_test",
         script(empty,
                {answer("Acknowledge"), select(0), answer("DisplayResponseStatus"), answer("Delay"),
                 answer("Acknowledge")},
                {answered(40, 5)}),
         loopTestStart + fix("4.0") + Calls{"DisplayResponseStatus(40, 5)", checked} + abortOnError + returnToNormal},
        {"an error after it ends through leave_fixed_current_mode, which repeats until accepted", "loop_test",
         script(empty,
                dialog({answer("Acknowledge"), select(0), answer("Acknowledge"), select(1),
                        answer("DisplayResponseStatus"), answer("Delay"), answer("Delay"),
                        answer("DisplayResponseStatus")},
                       true),
                {sent(40), answered(40, 7), answered(40, 16), sent(40)}),
         loopTestStart + fix("4.0") + switchToLeave + confirmFixed(id) + fix("20.0") +
             Calls{"DisplayResponseStatus(40, 7)", checked} + abortOnError + leaveStart + leaveAttempt +
             Calls{"DisplayResponseStatus(40, 16)", checked} + leaveAttempt + leaveEnd},
        {"leaving the fixed current mode as an abort method is not stopped by a cancel", "leave_fixed_current_mode",
         script(empty, {cancel("Delay"), answer("Acknowledge")}, {sent(40)}), leaveStart + leaveAttempt + leaveEnd,
         true},
        {"return_to_normal alone", "return_to_normal", script(empty, {answer("Acknowledge")}, none), returnToNormal},
    });
}

// Each send_manu_ body, three of them sampled here, does nothing beyond obtaining its method
// context.
TEST_F(MethodScenarios, PostEditSendersOnlyObtainTheirContext) {
    for (const auto* name :
         {"send_manu_connect_type", "send_manu_relay_PID_mode", "send_manu_alarm_error_code_select"}) {
        check({{"empty body", name, script(json::object(), json::array(), json::array()), {context(name)}}});
    }
}

// A run's result also keeps the values assigned during the run, the ones saved with SaveValues,
// whether the run ended aborted, and its reports.
TEST_F(MethodScenarios, RunResultsShowAssignmentsSavesAndAborts) {
    support::LoadedDevice device;
    const auto locked = refhost::runScript(
        device.session, "__RIR__init_download",
        script(json::object(), json::array(), {replied(144, 394, {{"manu_alarm_enable_code_for_check", codes.lock}})}));
    EXPECT_EQ(locked.at("values"), json({{"__RIR__abort_process", 1}}));
    EXPECT_EQ(locked.at("saved"), json({{"__RIR__abort_process", 1}}));
    // The init hook aborts the download through a saved flag, not by aborting its own run.
    EXPECT_FALSE(locked.at("aborted").get<bool>());

    const auto access = refhost::runScript(device.session, "meth_access_device",
                                           script(json::object(), {localInput(0, codes.unlock)}, {sent(145, 393)}));
    // meth_access_device assigns the code without saving it.
    EXPECT_EQ(access.at("values"), json({{"manu_alarm_enable_code", codes.unlock}}));
    EXPECT_EQ(access.at("saved"), json::object());

    const auto mode = refhost::runScript(device.session, "manu_mode_update",
                                         script({{"manu_mode", 2}}, json::array(), json::array()));
    // Mode 2 saves the same unit value the OperatingMode test expects for mode 2.
    EXPECT_EQ(mode.at("saved"), json({{"meas_value_units", 57}}));

    const auto cancelled =
        refhost::runScript(device.session, "loop_test", script(json::object(), {cancel("Acknowledge")}, json::array()));
    // A cancel at the loop test's warning ends the run aborted, yet adds no report.
    EXPECT_TRUE(cancelled.at("aborted").get<bool>());
    EXPECT_TRUE(cancelled.at("reports").empty());
}

}  // namespace
