/*
 * Tests how the data model registers a device's items and how its compute methods behave. Each
 * test builds a component and session, or a loaded device, and inspects the model's item list, the
 * command and relation lists, and the freshly created objects it hands to the data model. Where no
 * host calls are expected, a shared call log is switched on just before the calls under test. That
 * way, anything the session did while loading stays out of the log. Unknown or near-miss names are
 * run through every compute method and must leave the objects as they were created.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "refhost/describe.hpp"
#include "support/device.hpp"
#include "variables/registry.hpp"

namespace {

using host::Ref;

// The first 207 entries of the model's ordered item list must be the variables, in exactly the
// order `variableNames` gives.
TEST(Registration, VariablesComeFirstInTheirFixedOrder) {
    support::LoadedDevice device;
    const auto& items = device.session.model.items().inOrder();
    const auto names = variables::variableNames();
    // Guards the indexing below, so a short item list fails here instead of reading past its end.
    ASSERT_GE(items.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(items[i]->ItemRef()->Name(), names[i]) << "position " << i;
        EXPECT_EQ(items[i]->ItemRef()->Kind(), host::kindVariable);
    }
    EXPECT_EQ(names.size(), 207U);
    EXPECT_EQ(names.front(), "manu_mode_cached");
    EXPECT_EQ(names.back(), "__RIR__InterfaceVersion");
}

TEST(Registration, EachOperationWorksAloneAndOnlyVariablesLeaveTheListsAlone) {
    refhost::Component component(support::componentPath);
    refhost::Session session(component);
    // The session is built without `registerAll`, so only what `InitVariables` adds is in the
    // model and the lists.
    session.dataModel().InitVariables(session.model, session.commandList, session.relationList);
    EXPECT_EQ(session.model.items().inOrder().size(), 207U);
    EXPECT_TRUE(session.commandList.entries.empty());
    EXPECT_TRUE(session.relationList.entries.empty());

    // Called after the variables, so any item it registered would raise the count above 207.
    session.dataModel().InitEditDisplays(session.model, session.commandList, session.relationList);
    EXPECT_EQ(session.model.items().inOrder().size(), 207U) << "the device has no edit displays";
}

TEST(Registration, NothingButNameAndReferenceIsWritten) {
    refhost::Component component(support::componentPath);
    refhost::Session session(component);
    // Registration runs alone, with no compute call, so every attribute beyond name and reference
    // must still be at its freshly created state.
    session.registerAll();
    const auto& variable = session.variable("manu_mode");
    EXPECT_FALSE(variable.label);
    EXPECT_FALSE(variable.validity);
    EXPECT_TRUE(variable.handling.empty());
    EXPECT_TRUE(variable.classes->flags.empty());
}

// The name a registered object of that kind gives itself in the call log.
std::string loggedKind(std::int32_t kind) {
    // Maps a kind to the class name the log prefixes its calls with. An unknown kind falls back to
    // "kind N", so a mismatch still shows up readably in the failure message.
    switch (kind) {
        case host::kindVariable:
            return "Variable";
        case host::kindCommand:
            return "Command";
        case host::kindMenu:
            return "Menu";
        case host::kindMethod:
            return "Method";
        case host::kindRefreshRelation:
            return "RefreshRelation";
        case host::kindUnitRelation:
            return "UnitRelation";
        case host::kindItemArray:
            return "ItemArray";
        case host::kindCollection:
            return "Collection";
        default:
            return "kind " + std::to_string(kind);
    }
}

// A host may hand out its item collection expecting the item to be added at
// once, so the generic item is taken before the collection is asked for.
TEST(Registration, EveryItemIsTakenBeforeTheModelsItemsAreAskedForAndAddedTo) {
    auto log = std::make_shared<refhost::CallLog>();
    refhost::Component component(support::componentPath);
    refhost::Session session(component, log);
    // The log is enabled only after the session exists, so only calls made during registration are
    // recorded.
    log->enabled = true;
    session.registerAll();
    const auto& items = session.model.items().inOrder();
    // 364 items in all across the registered kinds, and each must produce exactly three logged
    // calls, 1092 in total.
    ASSERT_EQ(items.size(), 207U + 29U + 37U + 41U + 22U + 3U + 22U + 3U);
    ASSERT_EQ(log->calls.size(), 3 * items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Item i owns the block of calls at positions 3*i to 3*i+2: its own Item call, then the
        // collection request, then the Add.
        const auto begin = log->calls.begin() + static_cast<std::ptrdiff_t>(3 * i);
        const std::vector<std::string> calls(begin, begin + 3);
        const std::vector<std::string> expected{loggedKind(items[i]->ItemRef()->Kind()) + ".Item",
                                                "ComponentModel.Items", "Items.Add"};
        ASSERT_EQ(calls, expected) << items[i]->ItemRef()->Name();
    }
}

TEST(CompilerAttrs, EveryCallReturnsANewEmptyCollection) {
    support::LoadedDevice device;
    // Two calls in a row must give two distinct objects, and filling the first must not show up in
    // the second.
    const auto first = device.dataModel().GetCompilerAttrs();
    const auto second = device.dataModel().GetCompilerAttrs();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->Count(), 0);
    first->Add("key", "value");
    EXPECT_EQ(second->Count(), 0);
}

// Every registered name, of every kind, plus names that match none.
std::vector<std::string> allNamesAndStrangers(const support::LoadedDevice& device) {
    // Five names match nothing: empty, unknown, wrong case, trailing blank and leading blank. They
    // come first, followed by every registered name of every kind.
    std::vector<std::string> names{"", "unknown_item", "MANU_MODE", "manu_mode ", " tag"};
    for (const auto& item : device.session.model.items().inOrder()) {
        names.push_back(item->ItemRef()->Name());
    }
    return names;
}

TEST(EditDisplaysAndWriteAsOne, ReturnTheObjectUntouchedForEveryName) {
    auto log = std::make_shared<refhost::CallLog>();
    support::LoadedDevice device(log);
    auto& dm = device.dataModel();
    log->enabled = true;
    // Each name gets a fresh object, so one name's effect could not hide behind another's.
    for (const auto& name : allNamesAndStrangers(device)) {
        Ref<host::IDDObject> obj = device.session.model.objects().newVariable();
        const auto* before = obj.get();
        EXPECT_EQ(dm.ComputeEditDisplayAttrs(device.session.kernel, device.session.model, name, obj).get(), before);
        EXPECT_EQ(dm.ComputeWriteAsOneSpecifier(device.session.kernel, device.session.model, name, obj).get(), before);
        EXPECT_EQ(obj.get(), before);
    }
    // gtest streams the message only when the expectation fails, so `front()` is reached only when
    // the log is non-empty.
    EXPECT_TRUE(log->calls.empty()) << log->calls.front();
}

// Names that differ from a registered name only by case or blanks, and the
// empty name, select nothing: the object comes back as it went in.
class UnknownNames : public testing::TestWithParam<std::string> {};

TEST_P(UnknownNames, LeaveEveryKindOfObjectUnchanged) {
    auto log = std::make_shared<refhost::CallLog>();
    support::LoadedDevice device(log);
    auto& dm = device.dataModel();
    auto& kernel = device.session.kernel;
    auto& model = device.session.model;
    auto& objects = model.objects();
    const auto& name = GetParam();
    log->enabled = true;

    Ref<host::IDDVariable> variable = objects.newVariable();
    const auto* variableBefore = variable.get();
    // ComputeVarAttrs and ComputeVarType must hand back the very object they were given.
    EXPECT_EQ(dm.ComputeVarAttrs(kernel, model, name, variable).get(), variableBefore);
    EXPECT_EQ(dm.ComputeVarType(kernel, model, name, variable).get(), variableBefore);
    // With no validity set, the answer is True. After the test sets False, the object's own value
    // must come back instead.
    EXPECT_EQ(dm.ComputeVarValidity(kernel, model, name, variable), host::True);
    variable->put_Validity(host::False);
    // The test's own `put_Validity` call is logged, so it is cleared before checking that the
    // compute methods add no calls.
    log->calls.clear();
    EXPECT_EQ(dm.ComputeVarValidity(kernel, model, name, variable), host::False);

    Ref<host::IDDMethod> method = objects.newMethod();
    EXPECT_EQ(dm.ComputeMethodAttrs(kernel, model, name, method).get(), method.get());
    EXPECT_EQ(dm.ComputeMethodValidity(kernel, model, name, method), host::True);
    EXPECT_TRUE(log->calls.empty()) << log->calls.front();

    Ref<host::IDDHartCommand> command = objects.newHartCommand();
    dm.ComputeCmdAttrs(kernel, model, name, command);
    // The concrete reference types expose their fields, so a cast reveals whether anything was
    // written.
    const auto& hartCommand = dynamic_cast<const refhost::HartCommand&>(*command);
    EXPECT_FALSE(hartCommand.number);
    EXPECT_FALSE(hartCommand.responseCodes);
    EXPECT_TRUE(hartCommand.transactions->entries.empty());

    Ref<host::IDDMenu> menu = objects.newMenu();
    dm.ComputeMenuAttrs(kernel, model, name, menu);
    EXPECT_FALSE(dynamic_cast<const refhost::Menu&>(*menu).label);
    EXPECT_FALSE(dynamic_cast<const refhost::Menu&>(*menu).menuItems);

    Ref<host::IDDItemArray> array = objects.newItemArray();
    dm.ComputeArrayAttrs(kernel, model, name, array);
    EXPECT_FALSE(dynamic_cast<const refhost::ItemArray&>(*array).elements);

    Ref<host::IDDNamedCollection> collection = objects.newNamedCollection();
    dm.ComputeCollectionAttrs(kernel, model, name, collection);
    EXPECT_FALSE(dynamic_cast<const refhost::NamedCollection&>(*collection).members);

    Ref<host::IDDRefreshRelation> refresh = objects.newRefreshRelation();
    dm.ComputeRefreshSpecifier(kernel, model, name, refresh);
    EXPECT_FALSE(dynamic_cast<const refhost::RefreshRelation&>(*refresh).refreshItems);

    Ref<host::IDDUnitRelation> unit = objects.newUnitRelation();
    dm.ComputeUnitSpecifier(kernel, model, name, unit);
    EXPECT_FALSE(dynamic_cast<const refhost::UnitRelation&>(*unit).unitVariable);

    // An empty run object and a false abort flag. An unknown name must lead to no report in the
    // model.
    Ref<host::IDDObject> run;
    host::Bool inAbort = host::False;
    dm.ExecuteMethodBody(kernel, model, name, run, inAbort);  // runs nothing, so asks for no method context
    EXPECT_TRUE(model.reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Dispatch, UnknownNames,
                         testing::Values("", "MANU_MODE", "Manu_mode", "manu_mode ", " manu_mode", "loop_Test",
                                         "ROOT_MENU", "read_PV", "no_such_item", std::string("tag\0", 4)));

// ComputeVarType fills exactly what ComputeVarAttrs fills, for every variable.
TEST(VarType, FillsTheSameAsVarAttrs) {
    support::LoadedDevice device;
    auto& dm = device.dataModel();
    auto& objects = device.session.model.objects();
    // For every variable, two fresh objects are filled, one by each method. Their JSON
    // descriptions must match exactly, and the object passed to ComputeVarType must be the one
    // returned.
    for (const auto name : variables::variableNames()) {
        const std::string itemName(name);
        Ref<host::IDDVariable> byAttrs = objects.newVariable();
        Ref<host::IDDVariable> byType = objects.newVariable();
        dm.ComputeVarAttrs(device.session.kernel, device.session.model, itemName, byAttrs);
        const auto returned = dm.ComputeVarType(device.session.kernel, device.session.model, itemName, byType);
        EXPECT_EQ(returned.get(), byType.get());
        EXPECT_EQ(refhost::variableJson(itemName, dynamic_cast<const refhost::Variable&>(*byAttrs)),
                  refhost::variableJson(itemName, dynamic_cast<const refhost::Variable&>(*byType)))
            << itemName;
    }
}

}  // namespace
