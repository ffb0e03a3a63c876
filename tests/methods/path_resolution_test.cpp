// The run-time lookup of member ANALOG_VALUE of element 1 of dynamic_variables,
// against a host whose array and collection are built by each case.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/registration.hpp"
#include "methods/runtime.hpp"
#include "refhost/model.hpp"

namespace {

// Two source positions. Reports from the element step carry the first and reports from the member
// step carry the second, as the expected texts below show.
const methods::PathSite site{"00\\\\03\\\\0702\\\\CMN7_2:  64, 79", "00\\\\03\\\\0702\\\\CMN7_2:  64, 85"};

class MethodPathResolution : public ::testing::Test {
protected:
    // Registers a fresh variable object under the name and returns a reference of variable kind to
    // it.
    host::Ref<host::IDDItemRef> variable(const std::string& name) {
        core::registerItem(model, model.Objects().newVariable(), name, host::kindVariable);
        return core::newRef(model.Objects(), name, host::kindVariable);
    }

    // Builds and registers a collection that always has a DIGITAL_VALUE member, backed by its own
    // new variable. ANALOG_VALUE is added only when a reference is given, so a case can leave the
    // looked-up member out or point it at something that is no variable.
    host::Ref<host::IDDItemRef> collection(const std::string& name,
                                           std::optional<host::Ref<host::IDDItemRef>> analogValue) {
        auto members = model.Objects().newMemberList();
        auto digital = model.Objects().newMember();
        digital->put_Name("DIGITAL_VALUE");
        digital->put_ItemRef(variable(name + "_digital"));
        members->Add(digital);
        if (analogValue) {
            auto analog = model.Objects().newMember();
            analog->put_Name("ANALOG_VALUE");
            analog->put_ItemRef(*analogValue);
            members->Add(analog);
        }
        auto object = model.Objects().newNamedCollection();
        object->put_Members(members);
        core::registerItem(model, object, name, host::kindCollection);
        return core::newRef(model.Objects(), name, host::kindCollection);
    }

    // Registers dynamic_variables as an array holding one element at the given index. The lookup
    // asks for element 1, so any other index leaves it unmatched.
    void dynamicVariables(std::int16_t index, const host::Ref<host::IDDItemRef>& ref) {
        auto elements = model.Objects().newElementList();
        auto element = model.Objects().newElement();
        element->put_Index(index);
        element->put_ItemRef(ref);
        elements->Add(element, host::positionAppend, 0);
        auto array = model.Objects().newItemArray();
        array->put_Elements(elements);
        core::registerItem(model, array, "dynamic_variables", host::kindItemArray);
    }

    std::string resolve() { return run.resolvePathToVariableName(site); }

    refhost::ComponentModel model;
    refhost::Kernel kernel{model.items()};
    std::string method = "loop_test";
    host::Ref<host::IDDObject> obj;
    host::Bool inAbort = host::False;
    // Declared last because members are built in declaration order, and run is handed the kernel,
    // model, method name, object and abort flag declared above it.
    methods::Run run{kernel, model, method, obj, inAbort};
};

TEST_F(MethodPathResolution, FindsTheAnalogValueVariable) {
    dynamicVariables(1, collection("meas_var", variable("meas_analog_value")));
    EXPECT_EQ(resolve(), "meas_analog_value");
    EXPECT_TRUE(model.reports().empty());
}

// The first lookup has no array registered at all. The second has an array holding only element 2.
// Both give the same result and add no report.
TEST_F(MethodPathResolution, NoArrayOrNoElementGivesNothingSilently) {
    EXPECT_EQ(resolve(), "!Nothing!");
    dynamicVariables(2, collection("temp_var", variable("temp_analog_value")));
    EXPECT_EQ(resolve(), "!Nothing!");
    EXPECT_TRUE(model.reports().empty());
}

// The element refers to a plain variable, so the failure is reported with the first position.
TEST_F(MethodPathResolution, ElementThatIsNoCollectionIsReportedAtTheElementStep) {
    dynamicVariables(1, variable("meas_analog_value"));
    EXPECT_EQ(resolve(), "!Nothing!");
    EXPECT_EQ(model.reports(),
              std::vector<std::string>{"00\\\\03\\\\0702\\\\CMN7_2:  64, 79: reference must evaluate to collections"});
}

TEST_F(MethodPathResolution, MissingMemberIsReportedAtTheMemberStep) {
    dynamicVariables(1, collection("meas_var", std::nullopt));
    EXPECT_EQ(resolve(), "!Nothing!");
    EXPECT_EQ(model.reports(),
              std::vector<std::string>{"00\\\\03\\\\0702\\\\CMN7_2:  64, 85: reference evaluates to Nothing"});
}

// The member exists but refers to a collection, so the lookup fails at the member step with a type
// report.
TEST_F(MethodPathResolution, MemberThatIsNoVariableIsReportedAtTheMemberStep) {
    dynamicVariables(1, collection("meas_var", collection("inner", std::nullopt)));
    EXPECT_EQ(resolve(), "!Nothing!");
    EXPECT_EQ(model.reports(),
              std::vector<std::string>{"00\\\\03\\\\0702\\\\CMN7_2:  64, 85: reference must evaluate to Variable"});
}

}  // namespace
