// Scripts of method runs: faults in the script itself, answers that do not
// fit the calls, and the run JSON of a scripted run.
#include <gtest/gtest.h>

#include <functional>

#include "refhost/method_run_support.hpp"

namespace {

using json = nlohmann::ordered_json;
using host::Ids;

// Each malformed script must throw ScriptError with exactly the expected message, which names the
// entry by index, as in dialog[1] or device[0].transmitter_status, and the key at fault. The cases
// cover wrong top-level shapes, unknown or misspelled keys, keys an operation needs, and integers
// outside their type, such as 18446744073709551615 for an int16 command or an int32 value.
// transmitter_status is allowed only when device_status has bit 0x10 set, so device_status 1 is
// refused while 16 is checked on to its own keys.
TEST(ScriptParse, FaultsNameTheEntryAndTheKey) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {R"([])", R"(a script must be a JSON object with "values", "dialog" and "device")"},
        {R"({"dialogs": []})", R"(unknown script key "dialogs" (a script has "values", "dialog", "device"))"},
        {R"({"values": [1]})", R"(script "values" must be a JSON object of variable values)"},
        {R"({"dialog": {}})", R"(script "dialog" must be a JSON array of answers)"},
        {R"({"dialog": [5]})", R"(dialog[0]: must be a JSON object, not 5)"},
        {R"({"dialog": [{"abort": true}]})", R"(dialog[0]: needs "op", the operation it answers)"},
        {R"({"dialog": [{"op": "Acknowledge"}, {"op": "Ack"}]})",
         R"(dialog[1]: "Ack" is no operation that waits for the user (Acknowledge, Delay, DisplayResponseStatus, SelectFromList, GetLocalVarValue, GetDevVarValue))"},
        {R"({"dialog": [{"op": "SelectFromList"}]})",
         R"(dialog[0]: SelectFromList needs "result", the chosen 0-based index)"},
        {R"({"dialog": [{"op": "SelectFromList", "result": 1.5}]})",
         R"(dialog[0]: "result" must be an integer from -2147483648 to 2147483647, not 1.5)"},
        {R"({"dialog": [{"op": "GetLocalVarValue", "result": 0}]})",
         R"(dialog[0]: GetLocalVarValue needs "value", the number entered)"},
        {R"({"dialog": [{"op": "GetDevVarValue"}]})", R"(dialog[0]: GetDevVarValue needs "value", the value entered)"},
        {R"({"dialog": [{"op": "GetDevVarValue", "value": [1]}]})", R"(dialog[0]: "value" must be a number or a text)"},
        {R"({"dialog": [{"op": "Acknowledge", "result": 1}]})", R"(dialog[0]: unknown key "result")"},
        {R"({"dialog": [{"op": "Delay", "abort": "yes"}]})", R"(dialog[0]: "abort" must be true or false)"},
        {R"({"device": [{"transaction": 393}]})", R"(device[0]: needs "command", the command number the body sends)"},
        {R"({"device": [{"command": 0, "response_code": 256}]})",
         R"(device[0]: "response_code" must be an integer from 0 to 255, not 256)"},
        {R"({"device": [{"command": 0, "responsecode": 1}]})", R"(device[0]: unknown key "responsecode")"},
        {R"({"device": [{"command": 0, "no_answer": true, "reply": {}}]})",
         R"(device[0]: an exchange with "no_answer" has no response code, device status, reply or transmitter status)"},
        {R"({"device": [{"command": 3, "device_status": 1, "transmitter_status": {}}]})",
         R"(device[0]: "transmitter_status" answers the read of more status, which this answer does not announce )"
         R"((device status bit 0x10, without a communication error))"},
        {R"({"device": [{"command": 3, "device_status": 16, "transmitter_status": {"reply": {}}}]})",
         R"(device[0].transmitter_status: unknown key "reply")"},
        {R"({"device": [{"command": 3, "device_status": 16, "transmitter_status": {"response_code": -1}}]})",
         R"(device[0].transmitter_status: "response_code" must be an integer from 0 to 255, not -1)"},
        {R"({"device": [{"command": 18446744073709551615}]})",
         R"(device[0]: "command" must be an integer from -32768 to 32767, not 18446744073709551615)"},
        {R"({"dialog": [{"op": "GetLocalVarValue", "value": 18446744073709551615}]})",
         R"(dialog[0]: "value" must be an integer from -2147483648 to 2147483647, not 18446744073709551615)"},
        {R"({"device": [{"command": 0, "reply": [1]}]})",
         R"(device[0]: "reply" must be a JSON object of variable values)"},
    };
    // A parse that returns instead of throwing is itself a failure, reported with the script text.
    for (const auto& test : cases) {
        try {
            (void)refhost::Script::parse(json::parse(test.script));
            ADD_FAILURE() << "accepted: " << test.script;
        } catch (const refhost::ScriptError& error) {
            EXPECT_STREQ(error.what(), test.error) << test.script;
        }
    }
}

// A script with all three sections: an exchange with no_answer is stored as not answered and
// without transaction, while an answered one keeps its transaction and reply.
TEST(ScriptParse, AcceptsTheDocumentedExample) {
    const auto script = refhost::Script::parse(json::parse(R"({
      "values": { "manu_mode": 0, "manu_alarm_enable_code": 37 },
      "dialog": [
        {"op": "GetLocalVarValue", "result": 0, "value": 37},
        {"op": "Acknowledge"},
        {"op": "SelectFromList", "result": 1},
        {"op": "Delay", "abort": true}
      ],
      "device": [
        {"command": 145, "transaction": 393, "response_code": 0, "device_status": 0},
        {"command": 0, "no_answer": true},
        {"command": 144, "transaction": 394, "reply": {"manu_alarm_enable_code_for_check": 4711}}
      ]
    })"));
    EXPECT_EQ(script.values.size(), 2U);
    ASSERT_EQ(script.dialog.size(), 4U);
    EXPECT_EQ(script.dialog[0].value, json(37));
    EXPECT_TRUE(script.dialog[3].abort);
    ASSERT_EQ(script.device.size(), 3U);
    EXPECT_TRUE(script.device[0].answered);
    EXPECT_EQ(script.device[0].transaction, std::optional<std::int16_t>(393));
    EXPECT_FALSE(script.device[1].answered);
    EXPECT_FALSE(script.device[1].transaction.has_value());
    // The reply value is a variant, read here through its nlohmann::json alternative.
    EXPECT_EQ(std::get<nlohmann::json>(script.device[2].reply.at("manu_alarm_enable_code_for_check").value), 4711);
}

// gtest builds a new fixture for each test, so each test has its own LoadedDevice and session.
class ScriptedRunTest : public ::testing::Test {
protected:
    support::LoadedDevice loaded;
};

// Each body calls the context of loop_test, which the case's script answers, and must meet exactly
// the expected ScriptError. Calls count from calls[1], since calls[0] is the MethodContext entry,
// and the message shows the call with its arguments, then the answer that does not fit it. The
// "chosen index" case has four options before |de|, indexed 0 to 3, so a result of 4 lies outside
// the list.
TEST_F(ScriptedRunTest, AnswersThatDoNotFitTheCallsNameTheCallAndTheAnswer) {
    using Body = std::function<void(host::IDDMethodContext&, host::Ref<host::IDDByteArray>&)>;
    const struct {
        const char* name;
        const char* script;
        Body body;
        const char* error;
    } cases[] = {
        {"dialog answer for another operation", R"({"dialog": [{"op": "Delay"}]})",
         [](auto& c, auto&) { c.Acknowledge("Go|de|Los", Ids{}); },
         R"(calls[1] Acknowledge("Go|de|Los", 0): dialog[0] answers Delay)"},
        {"position after answers used", R"({"dialog": [{"op": "Acknowledge"}, {"op": "Acknowledge"}]})",
         [](auto& c, auto&) {
             // This Acknowledge uses dialog[0], so the Delay after it meets dialog[1], which
             // answers Acknowledge.
             c.Acknowledge("A", Ids{});
             c.Delay(2, "W", Ids{});
         },
         R"(calls[2] Delay(2, "W", 0): dialog[1] answers Acknowledge)"},
        {"no dialog answer left", R"({})", [](auto& c, auto&) { (void)c.SelectFromList("L", Ids{}, "a;b"); },
         R"(calls[1] SelectFromList("L", 0, "a;b"): the script has no dialog answer left (it has 0))"},
        {"chosen index outside the list", R"({"dialog": [{"op": "SelectFromList", "result": 4}]})",
         [](auto& c, auto&) { (void)c.SelectFromList("L", Ids{}, "4mA;20mA;Other;End|de|x;y;z;w"); },
         R"(calls[1] SelectFromList("L", 0, "4mA;20mA;Other;End|de|x;y;z;w"): dialog[0] chooses 4, but the list has 4 options (0-based))"},
        {"other command", R"({"device": [{"command": 144, "transaction": 394}]})",
         [](auto& c, auto& s) { c.SendTrans(145, 393, s); },
         R"(calls[1] SendTrans(145, 393): device[0] answers command 144 transaction 394)"},
        {"other transaction", R"({"device": [{"command": 145, "transaction": 394}]})",
         [](auto& c, auto&) { c.SendCommandTrans(145, 393); },
         R"(calls[1] SendCommandTrans(145, 393): device[0] answers command 145 transaction 394)"},
        {"transaction where Send names none", R"({"device": [{"command": 0, "transaction": 1}]})",
         [](auto& c, auto& s) { c.Send(0, s); }, R"(calls[1] Send(0): device[0] answers command 0 transaction 1)"},
        {"no transaction where SendTrans names one", R"({"device": [{"command": 145}]})",
         [](auto& c, auto& s) { c.SendTrans(145, 393, s); },
         R"(calls[1] SendTrans(145, 393): device[0] answers command 145 without transaction)"},
        {"no device answer left", R"({"device": [{"command": 0}]})",
         [](auto& c, auto& s) {
             // The second Send finds the single device answer already used, hence calls[2] and "it
             // has 1".
             c.Send(0, s);
             c.Send(0, s);
         },
         R"(calls[2] Send(0): the script has no device answer left (it has 1))"},
        {"reply to an unknown variable", R"({"device": [{"command": 3, "reply": {"no_such": 1}}]})",
         [](auto& c, auto& s) { c.Send(3, s); }, R"(calls[1] Send(3): device[0] reply: unknown variable: no_such)"},
        {"dialog answers left", R"({"dialog": [{"op": "Acknowledge"}, {"op": "Delay"}, {"op": "Delay"}]})",
         [](auto& c, auto&) { c.Acknowledge("A", Ids{}); },
         R"(the run left 2 dialog answer(s) unused, from dialog[1] (Delay) on)"},
        {"device answers left", R"({"device": [{"command": 0}, {"command": 1, "transaction": 2}]})",
         [](auto& c, auto& s) { c.Send(0, s); },
         R"(the run left 1 device answer(s) unused, from device[1] (command 1 transaction 2) on)"},
    };
    // Each case builds its own HandRun, so answers used by one script never carry over to the
    // next.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        support::HandRun hand(loaded.session, json::parse(test.script));
        const auto context = hand.context("loop_test");
        auto status = hand.statusArray();
        try {
            test.body(*context, status);
            // The last two cases fit every call in their bodies, so their unused answers can only
            // be reported here, by finish.
            hand.finish();
            ADD_FAILURE() << "the script was accepted";
        } catch (const refhost::ScriptError& error) {
            EXPECT_STREQ(error.what(), test.error);
        }
    }
}

// A HandRun without a script has no answers, so the first Acknowledge throws; its 200-character
// prompt appears cut and ending in "...", keeping the whole message under 200 characters.
TEST_F(ScriptedRunTest, LongPromptsAreCutInErrorMessages) {
    support::HandRun hand(loaded.session);
    const auto context = hand.context("loop_test");
    const std::string prompt(200, 'x');
    try {
        context->Acknowledge(prompt, Ids{});
        FAIL() << "no answer was scripted";
    } catch (const refhost::ScriptError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.find("calls[1] Acknowledge(\"xxx"), 0U) << message;
        EXPECT_LT(message.size(), 200U);
        EXPECT_NE(message.find("...): the script has no dialog answer left (it has 0)"), std::string::npos) << message;
    }
}

// With an empty script, send_manu_relay_function yields the format 1 document with its keys in
// this fixed order, since ordered_json keeps insertion order. Its only call is the MethodContext
// entry naming the method, and nothing is set, saved, reported or aborted.
TEST_F(ScriptedRunTest, ARunReturnsTheFormatOneDocument) {
    const auto result = refhost::runScript(loaded.session, "send_manu_relay_function", json::object());
    std::vector<std::string> keys;
    // Keys are collected in iteration order so the comparison below checks their order as well as
    // their names.
    for (const auto& [key, value] : result.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "calls", "values", "saved", "reports", "aborted"}));
    EXPECT_EQ(result["format"], 1);
    EXPECT_EQ(result["calls"], json::parse(R"([{"op": "MethodContext", "args": ["send_manu_relay_function"]}])"));
    EXPECT_EQ(result["values"], json::object());
    EXPECT_EQ(result["saved"], json::object());
    EXPECT_EQ(result["reports"], json::array());
    EXPECT_EQ(result["aborted"], false);
}

// Method names must match exactly, so a name differing only in case is unknown, and an unknown
// variable under "values" is refused with a "script values:" prefix; both are BadInput, not
// ScriptError.
TEST_F(ScriptedRunTest, UnknownMethodsAndVariablesAreBadInput) {
    try {
        (void)refhost::runScript(loaded.session, "Loop_test", json::object());
        FAIL() << "a method name differing in case must be unknown";
    } catch (const refhost::BadInput& error) {
        EXPECT_STREQ(error.what(), "unknown method: Loop_test");
    }
    try {
        (void)refhost::runScript(loaded.session, "loop_test", json::parse(R"({"values": {"no_such": 1}})"));
        FAIL() << "an unknown variable in the values must be refused";
    } catch (const refhost::BadInput& error) {
        EXPECT_STREQ(error.what(), "script values: unknown variable: no_such");
    }
}

}  // namespace
