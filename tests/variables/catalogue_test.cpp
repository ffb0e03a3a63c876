// The catalogue as a whole: the row tables make up the registration list,
// every variable is reached through the dispatcher, and the rows are written in
// the groups' order.
#include "variables/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/objects.hpp"
#include "support/device.hpp"
#include "variables/registry.hpp"

namespace {

// The registration list is the row tables one after another: each table's
// first row stands at its number in the list.
TEST(Catalogue, TablesFollowOneAnotherInRegistrationOrder) {
    // rows holds pointers into the row tables, and names holds the registered names; both must
    // have variableCount entries and agree position by position.
    const auto rows = variables::rowsInRegistrationOrder();
    const auto names = variables::variableNames();
    ASSERT_EQ(names.size(), variables::variableCount);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(rows[i]->name, names[i]) << "position " << i;
    }
    // A seam is where one table ends and the next begins in the registration list.
    struct Seam {
        std::span<const variables::VariableRow> table;
        std::size_t number;  // in the registration list, from 1
        std::string_view name;
    };
    // The gaps between the numbers give the table lengths. For example, the universal rows start
    // at 3, so there are 2 method-state rows; configuration starts at 47, so there are 44
    // universal rows; service starts at 129, so there are 82 configuration rows.
    const std::array seams{
        Seam{variables::methodStateRows(), 1, "manu_mode_cached"},
        Seam{variables::universalRows(), 3, "unique_device_type_code"},
        Seam{variables::configurationRows(), 47, "manu_meas_value_main"},
        Seam{variables::serviceRows(), 129, "manu_check_meas_electr_alarm"},
        Seam{variables::primaryVariableRows(), 189, "meas_value_units"},
        Seam{variables::hostSettingRows(), 202, "__RIR__PatchRev"},
    };
    for (const auto& seam : seams) {
        EXPECT_EQ(seam.table.front().name, seam.name);
        // The comparison is by address, so the list must point at the tables' own first rows and
        // not at copies; number is 1-based, so index number - 1 is used.
        EXPECT_EQ(rows[seam.number - 1], &seam.table.front()) << seam.name;
    }
    // The last registered name closes the host-setting table, so nothing follows that table in the
    // list.
    EXPECT_EQ(names.back(), "__RIR__InterfaceVersion");
}

// The same check guards each table at compile time.
TEST(Catalogue, RowCheckRejectsRepeatedAndEmptyNames) {
    // The repeated "tag" rows are not next to each other, so the check must catch duplicates
    // anywhere in a table, not only neighbours.
    const std::array repeated{variables::VariableRow{.name = "tag"}, variables::VariableRow{.name = "date"},
                              variables::VariableRow{.name = "tag"}};
    EXPECT_FALSE(variables::rowsAreWellFormed(repeated));
    // A default-constructed row has no name, and that alone is enough to fail the check.
    const std::array unnamed{variables::VariableRow{.name = "tag"}, variables::VariableRow{}};
    EXPECT_FALSE(variables::rowsAreWellFormed(unnamed));
    const std::array distinct{variables::VariableRow{.name = "tag"}, variables::VariableRow{.name = "date"}};
    EXPECT_TRUE(variables::rowsAreWellFormed(distinct));
}

// For each registered name, the dispatcher must fill the object it was given and return that same
// object, set at least one class flag, and give the type a type code.
TEST(Catalogue, EveryVariableIsDescribedThroughTheDispatcher) {
    support::LoadedDevice device;
    for (const auto name : variables::variableNames()) {
        SCOPED_TRACE(std::string(name));
        auto obj = device.session.model.Objects().newVariable();
        const auto returned =
            device.dataModel().ComputeVarAttrs(device.session.kernel, device.session.model, std::string(name), obj);
        EXPECT_EQ(returned, obj);
        const auto& variable = dynamic_cast<const refhost::Variable&>(*obj);
        EXPECT_FALSE(variable.classes->trueFlags().empty());
        EXPECT_TRUE(dynamic_cast<const refhost::VariableType&>(*variable.type).typeCode.has_value());
    }
}

TEST(Catalogue, ComputeVarTypeFillsWhatComputeVarAttrsFills) {
    support::LoadedDevice device;
    // manu_mode is set to 1 so that both entry points resolve the mode-dependent parts of these
    // rows from the same value.
    device.session.setValue("manu_mode", std::int16_t{1});
    auto& dm = device.dataModel();
    for (const char* name : {"manu_pv_offset", "xmtr_specific_status_0", "write_protect", "tag"}) {
        SCOPED_TRACE(name);
        auto attrs = device.session.model.Objects().newVariable();
        auto type = device.session.model.Objects().newVariable();
        dm.ComputeVarAttrs(device.session.kernel, device.session.model, name, attrs);
        dm.ComputeVarType(device.session.kernel, device.session.model, name, type);
        const auto& a = dynamic_cast<const refhost::Variable&>(*attrs);
        const auto& t = dynamic_cast<const refhost::Variable&>(*type);
        EXPECT_EQ(a.label, t.label);
        EXPECT_EQ(a.handling, t.handling);
        EXPECT_EQ(a.classes->flags, t.classes->flags);
        const auto& at = dynamic_cast<const refhost::VariableType&>(*a.type);
        const auto& tt = dynamic_cast<const refhost::VariableType&>(*t.type);
        EXPECT_EQ(at.typeCode, tt.typeCode);
        EXPECT_EQ(at.displayFormat, tt.displayFormat);
        // Only the entry counts are compared, not the entries themselves.
        EXPECT_EQ(at.enums.size(), tt.enums.size());
    }
}

// The write order of one FLOAT with a value-dependent scale, lock-dependent
// handling and validity: validity, label, class (cleared, then set), a new
// type object, "%G" before its own formats, then handling.
TEST(Catalogue, GroupsAreWrittenInOrder) {
    // The log is enabled only after the setup, so it holds just the calls made by ComputeVarAttrs.
    auto log = std::make_shared<refhost::CallLog>();
    support::LoadedDevice device(log);
    device.session.setValue("manu_relay_number", std::int16_t{2});
    device.session.setValue("manu_relay_function", std::int16_t{3});
    device.session.setValue("manu_mode", std::int16_t{1});
    auto obj = device.session.model.Objects().newVariable();
    // The initial type is kept to show that ComputeVarAttrs installs a new type object rather than
    // editing the existing one.
    const auto initialType = obj->get_Type();
    log->enabled = true;
    device.dataModel().ComputeVarAttrs(device.session.kernel, device.session.model, "manu_relay_PID_nominal_value",
                                       obj);
    EXPECT_NE(obj->get_Type(), initialType);
    std::vector<std::string> expected{"Variable.Validity=-1", "Variable.Validity=-1", "Variable.Label"};
    // All 13 class flags, 0 through 12, are cleared before flag 6 is set, so stale flags from an
    // earlier describe cannot survive.
    for (int flag = 0; flag <= 12; ++flag) {
        expected.push_back("Class.Flag(" + std::to_string(flag) + ")=0");
    }
    expected.insert(expected.end(), {"Class.Flag(6)=-1", "Variable.Type"});
    // Asserting first keeps begin() + expected.size() within the log for the slice below.
    ASSERT_GE(log->calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log->calls.begin(), log->calls.begin() + static_cast<long>(expected.size())),
              expected);
    // A call that is absent gets the position calls.size(), so each EXPECT_LT fails when its first
    // call is missing but passes when only its second call is missing.
    const auto position = [&](const std::string& call) {
        return std::find(log->calls.begin(), log->calls.end(), call) - log->calls.begin();
    };
    EXPECT_LT(position("Type.DisplayFormat=%G"), position("Type.DisplayFormat=.0f"));
    EXPECT_LT(position("Type.DisplayFormat=.0f"), position("Variable.Handling(0)=0"));
}

TEST(Catalogue, ActionsNameTheirMethods) {
    support::LoadedDevice device;
    auto obj = device.session.model.Objects().newVariable();
    device.dataModel().ComputeVarAttrs(device.session.kernel, device.session.model, "manu_alarm_enable_code", obj);
    const auto& variable = dynamic_cast<const refhost::Variable&>(*obj);
    // A null list yields no names, and every listed item must be a method.
    const auto names = [](const host::Ref<host::IDDRefList>& list) {
        std::vector<std::string> result;
        for (std::int32_t i = 0; list && i < list->Count(); ++i) {
            result.push_back(list->Item(i)->Name());
            EXPECT_EQ(list->Item(i)->Kind(), host::kindMethod);
        }
        return result;
    };
    EXPECT_EQ(names(variable.preEdit), std::vector<std::string>{"manu_alarm_enable_code_pre_edit"});
    EXPECT_EQ(names(variable.postEdit), std::vector<std::string>{"manu_alarm_enable_code_post_edit"});
    // The variable has pre-edit and post-edit actions but no post-write list at all.
    EXPECT_EQ(variable.postWrite, nullptr);
}

}  // namespace
