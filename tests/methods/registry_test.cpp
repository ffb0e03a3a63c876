/*
 * Exercises method registration and description against the reference host model. Registering must
 * add the whole catalogue in a fixed order with no attributes written. Describing a method must
 * write its label, help and class flags in a set order, which a call log records. Each describe
 * call uses a fresh model, kernel and logged method, so nothing carries over between names.
 * Validity must come straight from what the host method object holds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "methods/catalogue.hpp"
#include "methods/methods.hpp"
#include "refhost/model.hpp"

namespace {

using refhost::CallLog;

// Expected log for the class flags. Indexes 0 to 10 are cleared first, eleven writes, and then the
// one flag is set, logged as -1. For example, clearedThenSet(1) ends with Class.Flag(1)=-1.
std::vector<std::string> clearedThenSet(std::int32_t flag) {
    std::vector<std::string> calls;
    for (int i = 0; i <= 10; ++i) {
        calls.push_back("Class.Flag(" + std::to_string(i) + ")=0");
    }
    calls.push_back("Class.Flag(" + std::to_string(flag) + ")=-1");
    return calls;
}

struct Described {
    std::shared_ptr<refhost::Method> method;
    std::vector<std::string> calls;
};

// Describes one name against a method object that logs its writes, and returns that object with
// the writes. The EXPECT checks that describeMethod kept the same object rather than replacing it.
Described describe(const std::string& name) {
    auto log = std::make_shared<CallLog>();
    log->enabled = true;
    refhost::ComponentModel model;
    refhost::Kernel kernel(model.items());
    auto method = std::make_shared<refhost::Method>(log);
    host::Ref<host::IDDMethod> obj = method;
    methods::describeMethod(kernel, model, name, obj);
    EXPECT_EQ(obj, method) << name;
    return {method, log->calls};
}

// The checked indexes pin the first, last and some middle positions among the 41 items. Each item
// must be of method kind and carry no label, no help and no flag entry at all.
TEST(MethodRegistry, RegistersTheCatalogueInOrderWithNothingWritten) {
    refhost::ComponentModel model;
    methods::registerMethods(model);
    const auto& items = model.items().inOrder();
    ASSERT_EQ(items.size(), 41U);
    std::vector<std::string> names;
    for (const auto& item : items) {
        EXPECT_EQ(item->ItemRef()->Kind(), host::kindMethod);
        const auto method = std::dynamic_pointer_cast<refhost::Method>(item->MethodView());
        ASSERT_NE(method, nullptr);
        EXPECT_FALSE(method->label || method->help || !method->classes->flags.empty()) << item->ItemRef()->Name();
        names.push_back(item->ItemRef()->Name());
    }
    EXPECT_EQ(names[0], "__RIR__init_download");
    EXPECT_EQ(names[3], "loop_test");
    EXPECT_EQ(names[11], "meth_access_device");
    EXPECT_EQ(names[20], "master_reset_method");
    EXPECT_EQ(names[21], "send_manu_connect_type");
    EXPECT_EQ(names[39], "send_manu_alarm_error_code_select");
    EXPECT_EQ(names[40], "__RIR__ResetCCFMethod");
}

struct ShapeCase {
    const char* name;
    std::vector<std::string> calls;
};

TEST(MethodRegistry, AttributeShapesWriteInOrder) {
    auto labelHelpFlag9 = clearedThenSet(9);
    // For this name, label and help are written before the flag writes.
    labelHelpFlag9.insert(labelHelpFlag9.begin(), {"Method.Label", "Method.Help"});
    // Names must match exactly. Another case, a trailing space or an empty name describes nothing
    // and logs no call.
    const std::vector<ShapeCase> cases{
        {"__RIR__pre_download", {}},
        {"manu_mode_update", {}},
        {"meth_sensor_reset", {"Method.Label"}},
        {"return_to_normal", {"Method.Label"}},
        {"loop_test", {"Method.Label", "Method.Help"}},
        {"leave_fixed_current_mode", {"Method.Label", "Method.Help"}},
        {"send_manu_relay_function", clearedThenSet(1)},
        {"__RIR__ResetCCFMethod", labelHelpFlag9},
        {"LOOP_TEST", {}},
        {"loop_test ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.name).calls, c.calls) << c.name;
    }
}

// Every catalogue name starting with send_manu_ must log only the class writes, with no label or
// help, and end with flag 1 as its single true flag. The count of 19 makes an added or dropped
// sender show up.
TEST(MethodRegistry, EveryPostEditSenderHasClassOneAndNoLabel) {
    int senders = 0;
    for (const auto& row : methods::catalogue) {
        const std::string name(row.name);
        if (name.starts_with("send_manu_")) {
            ++senders;
            const auto described = describe(name);
            EXPECT_EQ(described.calls, clearedThenSet(1)) << name;
            EXPECT_EQ(described.method->classes->trueFlags(), std::vector<std::int32_t>{1}) << name;
        }
    }
    EXPECT_EQ(senders, 19);
}

// Labels and help texts are written as one string, with the language sections and their separators
// intact. The find checks on help fix only the section order and which sections appear, not the
// whole text.
TEST(MethodRegistry, TextsAreWrittenWhole) {
    EXPECT_EQ(describe("loop_test").method->label, "Loop test|fr|Test boucle|de|Meßkreistest|kt|ru-putesuto");
    EXPECT_EQ(describe("meth_manu_mode_pH").method->label, "pH|kt|.b.pH.e.");
    EXPECT_EQ(describe("meth_manu_mode_ORP_proc").method->label, "ORP %|de|Redox %");
    EXPECT_EQ(describe("__RIR__ResetCCFMethod").method->label,
              "|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers");

    const auto loopHelp = describe("loop_test").method->help.value_or("");
    EXPECT_TRUE(
        loopHelp.starts_with("Loop test- Allows the User to manually manipulate the Analog Output to a "
                             "selected constant output value.|fr|"));
    EXPECT_LT(loopHelp.find("|fr|"), loopHelp.find("|de|"));
    EXPECT_LT(loopHelp.find("|de|"), loopHelp.find("|kt|"));
    const auto leaveHelp = describe("leave_fixed_current_mode").method->help.value_or("");
    EXPECT_NE(leaveHelp.find("the output the tracks the input.|fr|"), std::string::npos);
    EXPECT_EQ(leaveHelp.find("|kt|"), std::string::npos);
    EXPECT_TRUE(describe("__RIR__ResetCCFMethod")
                    .method->help.value_or("")
                    .starts_with("|en|Clear the Configuration Changed Flag of the device. It has to be cleared "
                                 "manually.|de|"));
}

// For each name, including a wrong-case one and an empty one, the result must equal the validity
// set on the method object, whether True or False.
TEST(MethodRegistry, ValidityIsWhatTheHostHolds) {
    refhost::ComponentModel model;
    refhost::Kernel kernel(model.items());
    for (const auto* name : {"loop_test", "__RIR__ResetCCFMethod", "Loop_Test", ""}) {
        for (const host::Bool held : {host::True, host::False}) {
            auto method = std::make_shared<refhost::Method>(nullptr);
            method->validity = held;
            host::Ref<host::IDDMethod> obj = method;
            EXPECT_EQ(methods::methodValidity(kernel, model, name, obj), held) << name;
        }
    }
}

}  // namespace
