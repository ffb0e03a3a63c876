// The method context's bookkeeping: values, saved values, device replies,
// status bytes, masks, abort methods and the run shared by nested contexts.
#include <gtest/gtest.h>

#include <functional>

#include "refhost/method_run_support.hpp"
#include "refhost/texts.hpp"

namespace {

using json = nlohmann::ordered_json;
using host::Ids;
using host::IdsArray;

// Gives each test its own loaded device; every HandRun and direct model call in a test shares that
// session.
class MethodRunTest : public ::testing::Test {
protected:
    support::LoadedDevice loaded;
};

TEST_F(MethodRunTest, AssignmentsAreRecordedWithTheirFinalValuesAndRepliesAreNot) {
    // The script's values go into the session before the run starts, and its one device entry
    // answers 144/258 with the two reply values.
    support::HandRun hand(loaded.session, json::parse(R"({
        "values": {"manu_alarm_enable_code": 5, "manu_mode": 1},
        "device": [{"command": 144, "transaction": 258, "reply": {"manu_mode": 2, "manu_alarm_enable_code_backup": 8}}]
    })"));
    const auto context = hand.context("manu_mode_update");

    // Trace: code becomes 12 and mode 0; SaveValues then snapshots {code 12, mode 0}.
    EXPECT_EQ(context->AssignInt("manu_alarm_enable_code", 12), host::True);
    EXPECT_EQ(context->IAssign("manu_mode", 0), host::True);
    context->SaveValues();
    // VAssign copies the current value of manu_alarm_enable_code (12) into meas_value_units. The
    // later LAssign to 77 changes only the code.
    EXPECT_EQ(context->VAssign("meas_value_units", "manu_alarm_enable_code"), host::True);
    EXPECT_EQ(context->LAssign("manu_alarm_enable_code", 77), host::True);
    // The reply writes manu_mode 2 and manu_alarm_enable_code_backup 8 into the session.
    context->SendCommandTrans(144, 258);  // the reply changes manu_mode after its assignment
    // An unknown name makes the assignment return host::False instead of throwing, and nothing is
    // recorded for it.
    EXPECT_EQ(context->AssignInt("!Nothing!", 1), host::False);
    EXPECT_EQ(context->VAssign("meas_value_units", "!Nothing!"), host::False);

    EXPECT_EQ(context->IVarValue("manu_alarm_enable_code"), 77);
    // Reads see what the reply wrote, including manu_alarm_enable_code_backup, which no assignment
    // touched.
    EXPECT_EQ(context->LVarValue("manu_mode"), 2);
    EXPECT_EQ(context->LVarValue("manu_alarm_enable_code_backup"), 8);
    // Each assigned variable appears once with its value at the end. manu_mode shows the reply's
    // 2, because it was assigned earlier. The backup is absent, because only a reply set it.
    EXPECT_EQ(hand.run->values(),
              json::parse(R"({"manu_alarm_enable_code": 77, "manu_mode": 2, "meas_value_units": 12})"));
    // The snapshot from the earlier SaveValues, untouched by the assignments and reply that came
    // after it.
    EXPECT_EQ(hand.run->saved(), json::parse(R"({"manu_alarm_enable_code": 12, "manu_mode": 0})"));
    hand.finish();
}

TEST_F(MethodRunTest, SavedIsEmptyUntilSaveValuesAndEachSaveReplacesTheLast) {
    support::HandRun hand(loaded.session);
    const auto context = hand.context("manu_alarm_enable_code_pre_edit");
    // An assignment alone does not fill saved; it stays an empty object until SaveValues.
    context->LAssign("manu_alarm_enable_code", 3);
    EXPECT_EQ(hand.run->saved(), json::object());
    context->SaveValues();
    // These assignments change only the live values; saved still holds the first snapshot {code
    // 3}.
    context->LAssign("manu_alarm_enable_code", 4);
    context->LAssign("manu_alarm_enable_code_backup", 3);
    EXPECT_EQ(hand.run->saved(), json::parse(R"({"manu_alarm_enable_code": 3})"));
    // The second SaveValues replaces the snapshot with every value assigned so far: code 4 and
    // backup 3.
    context->SaveValues();
    EXPECT_EQ(hand.run->saved(), json::parse(R"({"manu_alarm_enable_code": 4, "manu_alarm_enable_code_backup": 3})"));
}

TEST_F(MethodRunTest, ReadingAVariableThatHoldsNoIntegerFails) {
    support::HandRun hand(loaded.session);
    const auto context = hand.context("meth_access_device");
    loaded.session.setValue("tag", "TAG1");
    // A text value cannot be read as an integer, so IVarValue throws.
    EXPECT_THROW((void)context->IVarValue("tag"), host::Failure);
    loaded.session.setValue("manu_alarm_enable_code", std::int32_t{70000});
    // 70000 is refused by IVarValue, yet LVarValue returns it whole.
    EXPECT_THROW((void)context->IVarValue("manu_alarm_enable_code"), host::Failure);
    EXPECT_EQ(context->LVarValue("manu_alarm_enable_code"), 70000);
    // Unlike the assignments, which return host::False, reading an unknown variable throws.
    EXPECT_THROW((void)context->LVarValue("no_such_variable"), host::Failure);
    loaded.session.setValue("manu_alarm_enable_code", host::Variant{});
    EXPECT_EQ(context->LVarValue("manu_alarm_enable_code"), 0);  // never assigned reads as 0
}

TEST_F(MethodRunTest, StatusBytesAndLastSendResultFollowTheDevice) {
    // Each Send uses the next device entry in order: command 38, then 0, then 42.
    support::HandRun hand(loaded.session, json::parse(R"({"device": [
        {"command": 38, "response_code": 5, "device_status": 64},
        {"command": 0, "no_answer": true},
        {"command": 42}
    ]})"));
    const auto context = hand.context("reset_changed_flag");
    auto status = hand.statusArray();

    // The status array gets the response code (5) in byte 0 and the device status (64) in byte 1.
    // LastSendResult stays 0 even though the response code is not zero.
    context->Send(38, status);
    EXPECT_EQ(context->LastSendResult(), 0);
    EXPECT_EQ(status->get_Char(0), 5);
    EXPECT_EQ(status->get_Char(1), 64);

    // An unanswered exchange makes Send return host::sendNoAnswer, and LastSendResult reports -3.
    EXPECT_EQ(context->Send(0, status), host::sendNoAnswer);
    EXPECT_EQ(context->LastSendResult(), -3);
    EXPECT_EQ(status->get_Char(0), 5);  // an exchange without answer leaves the status bytes
    EXPECT_EQ(status->get_Char(1), 64);

    // A reply that names no codes writes zeros into both status bytes.
    context->Send(42, status);
    EXPECT_EQ(context->LastSendResult(), 0);
    EXPECT_EQ(status->get_Char(0), 0);
    EXPECT_EQ(status->get_Char(1), 0);
    // No mask was set, so none of these replies aborts the run.
    EXPECT_FALSE(context->IsAborted());
    hand.finish();
}

TEST_F(MethodRunTest, MasksWithActionOneAbortTheRunOnTheirCondition) {
    using Setup = std::function<void(host::IDDMethodContext&)>;
    // Each case sets masks, sends command 0 once against one scripted answer, and states whether
    // the run ends aborted.
    const struct {
        const char* name;
        Setup masks;
        const char* answer;
        bool aborted;
    } cases[] = {
        {"no masks, no answer", [](auto&) {}, R"({"command": 0, "no_answer": true})", false},
        {"no device 1, no answer", [](auto& c) { c.SetNoDevice(1); }, R"({"command": 0, "no_answer": true})", true},
        {"no device 0, no answer", [](auto& c) { c.SetNoDevice(0); }, R"({"command": 0, "no_answer": true})", false},
        {"no device 1, answered", [](auto& c) { c.SetNoDevice(1); }, R"({"command": 0})", false},
        {"response codes 1, code 5", [](auto& c) { c.SetAllResponseCodes(1); }, R"({"command": 0, "response_code": 5})",
         true},
        {"response codes 1, code 0", [](auto& c) { c.SetAllResponseCodes(1); }, R"({"command": 0})", false},
        {"response codes 0, code 5", [](auto& c) { c.SetAllResponseCodes(0); }, R"({"command": 0, "response_code": 5})",
         false},
        {"device bit 6 action 1, bit 6 set", [](auto& c) { c.SetDeviceStatusMask(64, 1); },
         R"({"command": 0, "device_status": 64})", true},
        {"device bit 6 action 1, bit 0 set", [](auto& c) { c.SetDeviceStatusMask(64, 1); },
         R"({"command": 0, "device_status": 1})", false},
        {"device mask 255 action 0", [](auto& c) { c.SetDeviceStatusMask(255, 0); },
         R"({"command": 0, "device_status": 255})", false},
        {"comm bit 3 action 1, checksum error", [](auto& c) { c.SetCommStatusMask(8, 1); },
         R"({"command": 0, "response_code": 136})", true},
        {"comm bit 3 action 1, overrun", [](auto& c) { c.SetCommStatusMask(8, 1); },
         R"({"command": 0, "response_code": 160})", false},
        {"comm mask 255 action 1, response code 8", [](auto& c) { c.SetCommStatusMask(255, 1); },
         R"({"command": 0, "response_code": 8})", false},
        {"comm mask 255 action 0, checksum error", [](auto& c) { c.SetCommStatusMask(255, 0); },
         R"({"command": 0, "response_code": 136})", false},
        {"device mask 255 action 1, comm error", [](auto& c) { c.SetDeviceStatusMask(255, 1); },
         R"({"command": 0, "response_code": 136, "device_status": 255})", false},
        {"response codes 1, comm error", [](auto& c) { c.SetAllResponseCodes(1); },
         R"({"command": 0, "response_code": 136})", false},
        {"transmitter no device 1, command 48 unanswered", [](auto& c) { c.SetXmtrNoDevice(1); },
         R"({"command": 0, "device_status": 16, "transmitter_status": {"no_answer": true}})", true},
        {"no device 1, command 48 unanswered", [](auto& c) { c.SetNoDevice(1); },
         R"({"command": 0, "device_status": 16, "transmitter_status": {"no_answer": true}})", false},
        {"transmitter no device 1, no answer", [](auto& c) { c.SetXmtrNoDevice(1); },
         R"({"command": 0, "no_answer": true})", false},
        {"transmitter response codes 1, command 48 code 2", [](auto& c) { c.SetXmtrAllResponseCodes(1); },
         R"({"command": 0, "device_status": 16, "transmitter_status": {"response_code": 2}})", true},
        {"transmitter response codes 1, code 2", [](auto& c) { c.SetXmtrAllResponseCodes(1); },
         R"({"command": 0, "response_code": 2})", false},
        {"response codes 1, command 48 code 2", [](auto& c) { c.SetAllResponseCodes(1); },
         R"({"command": 0, "device_status": 16, "transmitter_status": {"response_code": 2}})", false},
        {"transmitter device bit 7 action 1, command 48 bit 7", [](auto& c) { c.SetXmtrDeviceStatusMask(128, 1); },
         R"({"command": 0, "device_status": 16, "transmitter_status": {"device_status": 128}})", true},
        {"transmitter device bit 7 action 1, bit 7", [](auto& c) { c.SetXmtrDeviceStatusMask(128, 1); },
         R"({"command": 0, "device_status": 128})", false},
        {"transmitter comm bit 3 action 1, command 48 checksum error", [](auto& c) { c.SetXmtrCommStatusMask(8, 1); },
         R"({"command": 0, "device_status": 16, "transmitter_status": {"response_code": 136}})", true},
        {"transmitter comm bit 3 action 1, checksum error", [](auto& c) { c.SetXmtrCommStatusMask(8, 1); },
         R"({"command": 0, "response_code": 136})", false},
        {"transmitter masks 1, command 48 clean",
         [](auto& c) {
             // All four transmitter masks are armed, but device status 16 comes with no
             // transmitter_status entry, and the run is not aborted.
             c.SetXmtrAllResponseCodes(1);
             c.SetXmtrDeviceStatusMask(255, 1);
             c.SetXmtrCommStatusMask(255, 1);
             c.SetXmtrNoDevice(1);
         },
         R"({"command": 0, "device_status": 16})", false},
        {"later action 0 overrides bit 6",
         [](auto& c) {
             // The later call with action 0 takes bit 6 (64) back out of the mask armed by 255, so
             // a status of 64 no longer aborts.
             c.SetDeviceStatusMask(255, 1);
             c.SetDeviceStatusMask(64, 0);
         },
         R"({"command": 0, "device_status": 64})", false},
    };
    // The table shows how the masks decide. Action 0 never aborts. SetNoDevice acts only on an
    // unanswered exchange. Comm mask 8 aborts on 136 (bit 3 set) but not on 160. A reply carrying
    // comm status 136 is not aborted by the device-status or response-code masks.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a fresh HandRun, so the masks and abort flag of one case cannot carry
        // over into the next.
        support::HandRun hand(loaded.session, json{{"device", json::array({json::parse(test.answer)})}});
        const auto context = hand.context("master_reset_method");
        test.masks(*context);
        auto status = hand.statusArray();
        context->Send(0, status);
        EXPECT_EQ(context->IsAborted(), test.aborted);
    }
}

TEST_F(MethodRunTest, NestedContextsShareTheRunButEachBodyHasItsOwnAbortMethods) {
    support::HandRun hand(loaded.session);
    const auto outer = hand.context("loop_test");
    EXPECT_EQ(outer->AddAbortMethod("return_to_normal"), host::True);
    outer->AddAbortMethod("leave_fixed_current_mode");
    // Removing an abort method that is present returns True; removing it again finds nothing and
    // returns False.
    EXPECT_EQ(outer->RemoveAbortMethod("return_to_normal"), host::True);
    EXPECT_EQ(outer->RemoveAbortMethod("return_to_normal"), host::False);
    outer->LAssign("manu_alarm_enable_code", 6);
    EXPECT_FALSE(outer->IsAborted());
    // ProcessAbort sets the abort flag that IsAborted reports.
    outer->ProcessAbort();
    EXPECT_TRUE(outer->IsAborted());

    const auto list = outer->AbortMethods();
    // Only leave_fixed_current_mode remains, and the list entry reports it as a method.
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Item(0)->Name(), "leave_fixed_current_mode");
    EXPECT_EQ(list->Item(0)->Kind(), host::kindMethod);

    // A context made later on the same run already reads as aborted, because the flag belongs to
    // the run. Its abort list is empty, because each context keeps its own.
    const auto inner = hand.context("leave_fixed_current_mode");
    EXPECT_TRUE(inner->IsAborted());
    EXPECT_EQ(inner->AbortMethods()->Count(), 0);
    inner->LAssign("manu_alarm_enable_code_backup", 7);
    inner->SaveValues();
    // The inner SaveValues includes the outer context's assignment of 6, because assigned values
    // are kept by the run, not by the context.
    EXPECT_EQ(hand.run->saved(), json::parse(R"({"manu_alarm_enable_code": 6, "manu_alarm_enable_code_backup": 7})"));
    EXPECT_EQ(outer->AbortMethods()->Count(), 1);

    std::vector<json> contexts;
    // The call record holds each MethodContext request with the method name as its only argument,
    // in creation order.
    for (const auto& call : hand.run->calls()) {
        if (call["op"] == "MethodContext") {
            contexts.push_back(call["args"]);
        }
    }
    EXPECT_EQ(contexts, (std::vector<json>{json::array({"loop_test"}), json::array({"leave_fixed_current_mode"})}));
}

TEST_F(MethodRunTest, TheModelGivesContextsOnlyToRunsOfThisHost) {
    // This test uses the model directly, without a HandRun, so it installs method runs itself.
    refhost::useMethodRuns(loaded.session.model);
    host::Ref<host::IDDObject> notARun = loaded.session.model.Objects().newByteArray();
    // A byte array is a host object but not a MethodRun, so the model refuses it. An empty Ref is
    // refused the same way.
    EXPECT_THROW((void)loaded.session.model.MethodContext(notARun, "loop_test"), host::Failure);
    host::Ref<host::IDDObject> nothing;
    EXPECT_THROW((void)loaded.session.model.MethodContext(nothing, "loop_test"), host::Failure);
}

TEST_F(MethodRunTest, DialogAnswersReachLocalsVariablesAndTheAbortFlag) {
    // Dialog answers are consumed in order. A "value" fills the local, a "result" is returned as
    // the operation's result, and "abort" aborts the run.
    support::HandRun hand(loaded.session, json::parse(R"({"dialog": [
        {"op": "GetLocalVarValue", "value": 42},
        {"op": "GetLocalVarValue", "result": 2},
        {"op": "SelectFromList", "result": 2},
        {"op": "GetDevVarValue", "value": 9},
        {"op": "GetLocalVarValue", "abort": true}
    ]})"));
    const auto context = hand.context("meth_access_device");
    std::int32_t local = 0;
    // The answer value 42 reaches the local, and the call returns 0.
    EXPECT_EQ(context->GetLocalVarValue("Code?", Ids{}, local), 0);
    EXPECT_EQ(local, 42);
    EXPECT_EQ(context->GetLocalVarValue("Code?", Ids{}, local), 2);  // a failed input leaves the local
    EXPECT_EQ(local, 42);
    EXPECT_EQ(context->SelectFromList("Pick|de|Wahl", Ids{}, "a;b;c|de|x;y;z"), 2);
    // The scripted value 9 is assigned to the device variable, and so it is recorded among the
    // run's values.
    EXPECT_EQ(context->GetDevVarValue("Value?", Ids{}, "manu_alarm_enable_code"), 0);
    EXPECT_EQ(context->GetDevVarValue("Value?", Ids{}, "!Nothing!"), 1);  // nothing to edit, nobody asked
    EXPECT_FALSE(context->IsAborted());
    // The abort answer makes the call return nonzero, leaves the local at 42, and sets the run's
    // abort flag.
    EXPECT_NE(context->GetLocalVarValue("Code?", Ids{}, local), 0);
    EXPECT_EQ(local, 42);
    EXPECT_TRUE(context->IsAborted());
    // Only the device variable is recorded; locals filled by GetLocalVarValue are not among the
    // run's values.
    EXPECT_EQ(hand.run->values(), json::parse(R"({"manu_alarm_enable_code": 9})"));
    hand.finish();
}

TEST_F(MethodRunTest, EveryUserOperationCanBeCancelled) {
    // ops lists the dialog operation names in the same order as operations, so index i pairs each
    // call with the script entry it must meet.
    const std::function<void(host::IDDMethodContext&)> operations[] = {
        [](auto& c) { c.Acknowledge("A", Ids{}); },
        [](auto& c) { c.Delay(1, "D", Ids{}); },
        [](auto& c) { c.DisplayResponseStatus(40, 3); },
        [](auto& c) { (void)c.SelectFromList("S", Ids{}, "a;b"); },
        [](auto& c) { (void)c.GetDevVarValue("G", Ids{}, "manu_mode"); },
    };
    const char* ops[] = {"Acknowledge", "Delay", "DisplayResponseStatus", "SelectFromList", "GetDevVarValue"};
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        SCOPED_TRACE(ops[i]);
        // The script holds one entry, which aborts exactly the operation under test.
        support::HandRun hand(loaded.session, json{{"dialog", json::array({{{"op", ops[i]}, {"abort", true}}})}});
        const auto context = hand.context("loop_test");
        operations[i](*context);
        EXPECT_TRUE(context->IsAborted());
        // A cancelled operation assigns nothing.
        EXPECT_EQ(hand.run->values(), json::object());
    }
}

TEST_F(MethodRunTest, VarIdIsStableForAVariableAndDistinctBetweenVariables) {
    support::HandRun hand(loaded.session);
    const auto first = hand.context("loop_test");
    const auto id = first->VarId("manu_mode");
    // Asking again for the same variable returns the same id, and another variable gets a
    // different one.
    EXPECT_EQ(first->VarId("manu_mode"), id);
    EXPECT_NE(first->VarId("manu_alarm_enable_code"), id);
    // The id holds across contexts of the same run.
    EXPECT_EQ(hand.context("leave_fixed_current_mode")->VarId("manu_mode"), id);
}

TEST_F(MethodRunTest, TheCallRecordShowsEachCallWithItsArguments) {
    support::HandRun hand(loaded.session, json::parse(R"({
        "dialog": [{"op": "Acknowledge"}, {"op": "Delay"}, {"op": "GetLocalVarValue", "value": 1},
                   {"op": "SelectFromList", "result": 0}, {"op": "GetDevVarValue", "value": 2},
                   {"op": "DisplayResponseStatus"}],
        "device": [{"command": 0}, {"command": 145, "transaction": 393}, {"command": 144, "transaction": 394}]
    })"));
    const auto context = hand.context("loop_test");
    auto status = hand.statusArray();
    std::int32_t choice = 5;
    IdsArray varId{7};
    host::MethodLocals locals;
    // SetLocals is recorded as the local names in the order they were added; the empty set below
    // is recorded as [].
    locals.add("status", status);
    locals.add("choice", &choice);
    locals.add("var_id", &varId);
    context->SetLocals(locals);
    host::MethodLocals none;
    context->SetLocals(none);
    (void)context->GetDictionaryString("Output|de|Ausgang");
    // Ids{&varId} is recorded as the value the array holds, [7]; an empty Ids is recorded as 0.
    context->Acknowledge("Fixed at %0 mA|de|Fest auf %0 mA", Ids{&varId});
    context->Delay(2, "Please wait|de|Bitte warten", Ids{});
    // The call is recorded with the local's value before the answer arrives, 5, not the answered
    // 1.
    context->GetLocalVarValue("Code?", Ids{}, choice);
    context->SelectFromList("Level", Ids{}, "4mA;20mA");
    context->GetDevVarValue("Value", Ids{}, "manu_mode");
    context->DisplayResponseStatus(40, 3);
    // Sends are recorded with their command and transaction numbers only, not the status array.
    context->Send(0, status);
    context->SendTrans(145, 393, status);
    context->SendCommandTrans(144, 394);
    context->AssignFloat("manu_alarm_enable_code", 4.5F);
    context->AssignInt("manu_alarm_enable_code", -2);
    (void)context->VarId("manu_mode");
    context->SetCommStatusMask(127, 1);
    context->SetXmtrAllResponseCodes(0);
    context->SetXmtrNoDevice(1);
    (void)context->LastSendResult();
    (void)context->IsAborted();
    (void)context->AbortMethods();
    context->ProcessAbort();
    hand.finish();

    EXPECT_EQ(hand.run->calls(), json::parse(R"([
        {"op": "MethodContext", "args": ["loop_test"]},
        {"op": "SetLocals", "args": [["status", "choice", "var_id"]]},
        {"op": "SetLocals", "args": [[]]},
        {"op": "GetDictionaryString", "args": ["Output|de|Ausgang"]},
        {"op": "Acknowledge", "args": ["Fixed at %0 mA|de|Fest auf %0 mA", [7]]},
        {"op": "Delay", "args": [2, "Please wait|de|Bitte warten", 0]},
        {"op": "GetLocalVarValue", "args": ["Code?", 0, 5]},
        {"op": "SelectFromList", "args": ["Level", 0, "4mA;20mA"]},
        {"op": "GetDevVarValue", "args": ["Value", 0, "manu_mode"]},
        {"op": "DisplayResponseStatus", "args": [40, 3]},
        {"op": "Send", "args": [0]},
        {"op": "SendTrans", "args": [145, 393]},
        {"op": "SendCommandTrans", "args": [144, 394]},
        {"op": "AssignFloat", "args": ["manu_alarm_enable_code", 4.5]},
        {"op": "AssignInt", "args": ["manu_alarm_enable_code", -2]},
        {"op": "VarId", "args": ["manu_mode"]},
        {"op": "SetCommStatusMask", "args": [127, 1]},
        {"op": "SetXmtrAllResponseCodes", "args": [0]},
        {"op": "SetXmtrNoDevice", "args": [1]},
        {"op": "LastSendResult", "args": []},
        {"op": "IsAborted", "args": []},
        {"op": "AbortMethods", "args": []},
        {"op": "ProcessAbort", "args": []}
    ])"));
}

TEST(EnglishSection, TakesTheTextBeforeTheFirstLanguageMarker) {
    // A leading |en| marker skips to the English section after it, and a text that starts with
    // another language's marker has no English part. The cases show that |b|, |DE| and |d1| are
    // not taken as markers, while |fr|, |de|, |kt| and |en| are.
    const struct {
        const char* text;
        const char* english;
    } cases[] = {
        {"Loop test|fr|Test boucle|de|Meßkreistest|kt|ru-putesuto", "Loop test"},
        {"|en|Clear Configuration Changed Flag|de|Löschen", "Clear Configuration Changed Flag"},
        {"|en|only English", "only English"},
        {"Sensor reset", "Sensor reset"},
        {"4mA;20mA;Other;End|fr|4mA;20mA;Autre;Fin", "4mA;20mA;Other;End"},
        {"pH|kt|.b.pH.e.", "pH"},
        {"a|b|c and |DE| and |d1|", "a|b|c and |DE| and |d1|"},
        {"|de|nur Deutsch", ""},
        {"", ""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(refhost::englishSection(test.text), test.english) << test.text;
    }
}

TEST_F(MethodRunTest, DictionaryStringsFitTheDisplayArrayTheyAreStoredIn) {
    support::HandRun hand(loaded.session);
    const auto context = hand.context("loop_test");
    // GetDictionaryString returns the English section, the part before |fr|.
    const auto text = context->GetDictionaryString(
        "WARN-Loop should be removed from automatic control|fr|ATTENTION- Sortir la boucle du mode automatique");
    EXPECT_EQ(text, "WARN-Loop should be removed from automatic control");
    auto display = loaded.session.model.Objects().newByteArray();
    // Set to 20, the array keeps "WARN-Loop should be " (five characters, "Loop", a space,
    // "should", a space, "be", a space) and drops the rest.
    display->put_Size(20);
    display->put_Text(text);
    EXPECT_EQ(display->get_Text(), "WARN-Loop should be ");
}

TEST_F(MethodRunTest, WithoutADeviceEverySendFailsNamingTheCall) {
    // The run is built by hand with NoDevice, and the context comes from run->newContext rather
    // than through the model.
    refhost::ScriptedDialog dialog({});
    refhost::NoDevice device;
    auto run = std::make_shared<refhost::MethodRun>(loaded.session, dialog, device);
    const auto context = run->newContext("meth_protect_device");
    auto status = loaded.session.model.Objects().newByteArray();
    status->put_Size(3);
    try {
        // The failure message names the call and its command and transaction numbers; if SendTrans
        // returns normally, the test fails.
        context->SendTrans(145, 393, status);
        FAIL() << "a send without a device must fail";
    } catch (const host::Failure& failure) {
        EXPECT_STREQ(failure.what(), "no device is connected: SendTrans(145, 393) cannot be sent");
    }
}

}  // namespace
