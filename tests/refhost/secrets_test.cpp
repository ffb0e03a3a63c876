// The secret variables: the list holds every variable that a method copies
// the access code into, and a method run leaves the host with their values
// masked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "access/access_codes.hpp"
#include "refhost/method_run.hpp"
#include "refhost/script.hpp"
#include "support/device.hpp"

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// A code that no other variable holds by chance.
constexpr std::int32_t code = 8642;

// Each name on the secret list is looked up in a freshly loaded device. A lookup that throws fails
// the test and reports that name. A listed name that is not a variable of the description would
// match no variable and so would mask nothing.
TEST(Secrets, EverySecretIsAVariable) {
    const support::LoadedDevice loaded;
    for (const auto& name : core::secretVariables) {
        EXPECT_NO_THROW(static_cast<void>(loaded.session.variable(std::string(name)))) << name;
    }
}

// Every method that handles the code, run with a code of its own: whatever
// variable holds the code afterwards must be on the list.
TEST(Secrets, WhereverAMethodCopiesTheCodeIsASecret) {
    // Each case holds a method name and the script that refhost::runScript plays for that method.
    // A script's "values" and "device" entries set up the state the method needs before it handles
    // the code.
    struct Case {
        const char* method;
        json script;
    };
    // This device exchange replies with code in manu_alarm_enable_code_for_check. The init and pre
    // download cases share it, so both cover the path where the code arrives from the device
    // rather than from a preset value.
    const json readCheck = {
        {"command", 144}, {"transaction", 394}, {"reply", {{"manu_alarm_enable_code_for_check", code}}}};
    // In the post_edit case, manu_alarm_enable_code starts at accessCodes().lock and only the
    // backup holds code. Whatever the method copies from the backup is then caught by the scan
    // below.
    const std::vector<Case> cases{
        {"manu_alarm_enable_code_pre_edit", {{"values", {{"manu_alarm_enable_code", code}}}}},
        {"manu_alarm_enable_code_post_edit",
         {{"values", {{"manu_alarm_enable_code", core::accessCodes().lock}, {"manu_alarm_enable_code_backup", code}}}}},
        {"__RIR__init_download", {{"device", {readCheck}}}},
        {"__RIR__pre_download",
         {{"values", {{"manu_mode", 0}}},
          {"device",
           {{{"command", 144}, {"transaction", 264}, {"reply", {{"manu_mode_cached", 0}}}},
            readCheck,
            {{"command", 145}, {"transaction", 394}}}}}},
        {"__RIR__post_download",
         {{"values", {{"manu_alarm_enable_code_backup", code}}},
          {"device", {{{"command", 145}, {"transaction", 393}}}}}},
    };
    // Every case gets its own LoadedDevice. A variable left holding code by one method therefore
    // cannot be taken as a copy made by the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        support::LoadedDevice loaded;
        const auto run = refhost::runScript(loaded.session, c.method, c.script);
        std::vector<std::string> holders;
        // Every registered item is visited in order, but only items with a variable view are read.
        // Each one whose number equals code is recorded as a holder and must pass core::isSecret.
        for (const auto& item : loaded.session.model.items().inOrder()) {
            const auto name = item->ItemRef()->Name();
            if (item->VariableView() && loaded.session.variable(name).value.number() == code) {
                holders.push_back(name);
                EXPECT_TRUE(core::isSecret(name)) << name << " holds the code";
            }
        }
        // A run that leaves code in no variable would pass the loop above without checking
        // anything, so it is made to fail instead.
        EXPECT_FALSE(holders.empty()) << "the run left the code nowhere: the case tries nothing";
        // The whole shown run is dumped to text, and the decimal digits of code must appear
        // nowhere in it. This covers the recorded calls and the values and saved sections alike.
        const auto shown = refhost::shownRun(run).dump();
        EXPECT_EQ(shown.find(std::to_string(code)), std::string::npos) << shown;
    }
}

// The run record is written by hand, so masking is tested on its own, apart from any script run.
TEST(Secrets, ARunShowsTheValuesGivenToSecretsMasked) {
    const auto run = ordered::parse(R"({
        "format": 1,
        "calls": [
            {"op": "AssignInt", "args": ["manu_alarm_enable_code", 37]},
            {"op": "LAssign", "args": ["manu_alarm_enable_code_backup", 4711]},
            {"op": "AssignFloat", "args": ["manu_alarm_enable_code_for_check", 37.0]},
            {"op": "IAssign", "args": ["manu_mode", 1]},
            {"op": "VAssign", "args": ["manu_alarm_enable_code", "manu_alarm_enable_code_backup"]},
            {"op": "LVarValue", "args": ["manu_alarm_enable_code_for_check"]},
            {"op": "SendTrans", "args": [145, 393]},
            {"op": "GetLocalVarValue", "args": ["Code?", 0, 0]}
        ],
        "values": {"manu_alarm_enable_code": 37, "manu_mode": 1},
        "saved": {"manu_alarm_enable_code_backup": 4711, "manu_mode": 0},
        "reports": [],
        "aborted": false
    })");
    // Only values given to secret variables become "****", including the float 37.0. Variable
    // names stay as they are, even in VAssign and LVarValue. Values given to manu_mode stay, as do
    // the SendTrans numbers and the GetLocalVarValue arguments. In "values" and "saved", only the
    // entries keyed by a secret name are masked.
    EXPECT_EQ(refhost::shownRun(run), ordered::parse(R"({
        "format": 1,
        "calls": [
            {"op": "AssignInt", "args": ["manu_alarm_enable_code", "****"]},
            {"op": "LAssign", "args": ["manu_alarm_enable_code_backup", "****"]},
            {"op": "AssignFloat", "args": ["manu_alarm_enable_code_for_check", "****"]},
            {"op": "IAssign", "args": ["manu_mode", 1]},
            {"op": "VAssign", "args": ["manu_alarm_enable_code", "manu_alarm_enable_code_backup"]},
            {"op": "LVarValue", "args": ["manu_alarm_enable_code_for_check"]},
            {"op": "SendTrans", "args": [145, 393]},
            {"op": "GetLocalVarValue", "args": ["Code?", 0, 0]}
        ],
        "values": {"manu_alarm_enable_code": "****", "manu_mode": 1},
        "saved": {"manu_alarm_enable_code_backup": "****", "manu_mode": 0},
        "reports": [],
        "aborted": false
    })"));
}

}  // namespace
