// A reference host whose item array dynamic_variables and collections are
// built by hand, so that command tests can shape (and break) the path that
// universal commands take to their variables. Also small readers that turn a
// described command into lines that compare by eye.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/commands.hpp"
#include "core/registration.hpp"
#include "refhost/model.hpp"

namespace commands_test {

struct MemberSpec {
    std::string name;
    std::string item;
    std::int32_t kind = host::kindVariable;
    bool registered = true;  // a variable member whose variable the host knows
};

// The collections of the device as the item arrays describe them.
inline std::vector<MemberSpec> measVarMembers() {
    return {
        {"DIGITAL_UNITS", "meas_value_units"},
        {"DIGITAL_VALUE", "manu_meas_value_main"},
        {"ANALOG_VALUE", "meas_analog_value"},
        {"PERCENT_RANGE", "meas_percent_range"},
        {"SENSOR_UNITS", "meas_sensor_units"},
        {"UPPER_SENSOR_LIMIT", "meas_upper_sensor_limit"},
        {"LOWER_SENSOR_LIMIT", "meas_lower_sensor_limit"},
        {"MINIMUM_SPAN", "meas_minimum_span"},
        {"SENSOR_SERIAL_NUMBER", "meas_sensor_serial_number"},
        {"ALARM_CODE", "meas_alarm_select"},
        {"TRANSFER_FUNCTION", "meas_transfer_function"},
        {"RANGE_UNITS", "meas_value_units"},
        {"UPPER_RANGE_VALUE", "meas_upper_range_value"},
        {"LOWER_RANGE_VALUE", "meas_lower_range_value"},
        {"DAMPING_VALUE", "meas_damping_value"},
    };
}

inline std::vector<MemberSpec> tempVarMembers() {
    return {
        {"DIGITAL_UNITS", "unit_deg"},
        {"DIGITAL_VALUE", "manu_meas_value_temperature"},
    };
}

class HandBuiltHost {
public:
    // Registers every variable that the collections name, the collections, and
    // dynamic_variables with the given elements (index -> collection name).
    HandBuiltHost(std::vector<MemberSpec> measVar, std::vector<MemberSpec> tempVar,
                  const std::vector<std::pair<std::int16_t, std::string>>& elements) {
        for (const auto* members : {&measVar, &tempVar}) {
            for (const auto& member : *members) {
                if (member.kind == host::kindVariable && member.registered) {
                    addVariable(member.item);
                }
            }
        }
        measVar_ = addCollection("meas_var", measVar);
        tempVar_ = addCollection("temp_var", tempVar);
        auto array = model.Objects().newItemArray();
        core::registerItem(model, array, "dynamic_variables", host::kindItemArray);
        auto list = model.Objects().newElementList();
        for (const auto& [index, collection] : elements) {
            auto element = model.Objects().newElement();
            element->put_Index(index);
            element->put_ItemRef(core::newRef(model.Objects(), collection, host::kindCollection));
            list->Add(element, host::positionAppend, 0);
        }
        array->put_Elements(list);
    }

    // The device's shape: element 1 meas_var, element 2 temp_var.
    HandBuiltHost() : HandBuiltHost(measVarMembers(), tempVarMembers(), {{1, "meas_var"}, {2, "temp_var"}}) {}

    void addVariable(const std::string& name) {
        if (!model.items().find(name, host::kindVariable)) {
            core::registerItem(model, model.Objects().newVariable(), name, host::kindVariable);
        }
    }

    // Gives meas_var a new member list.
    void setMeasVarMembers(const std::vector<MemberSpec>& members) { measVar_->put_Members(memberList(members)); }

    std::shared_ptr<refhost::HartCommand> describe(const std::string& name) {
        host::Ref<host::IDDHartCommand> obj = model.Objects().newHartCommand();
        commands::describeCommand(kernel, model, name, obj);
        return std::dynamic_pointer_cast<refhost::HartCommand>(obj);
    }

    refhost::ComponentModel model;
    refhost::Kernel kernel{model.items()};

private:
    host::Ref<host::IDDMemberList> memberList(const std::vector<MemberSpec>& members) {
        auto list = model.Objects().newMemberList();
        for (const auto& wanted : members) {
            auto member = model.Objects().newMember();
            member->put_Name(wanted.name);
            member->put_ItemRef(core::newRef(model.Objects(), wanted.item, wanted.kind));
            list->Add(member);
        }
        return list;
    }

    host::Ref<host::IDDNamedCollection> addCollection(const std::string& name, const std::vector<MemberSpec>& members) {
        auto collection = model.Objects().newNamedCollection();
        core::registerItem(model, collection, name, host::kindCollection);
        collection->put_Members(memberList(members));
        return collection;
    }

    host::Ref<host::IDDNamedCollection> measVar_;
    host::Ref<host::IDDNamedCollection> tempVar_;
};

// ---- reading a described command ------------------------------------------------

// One data item as a line: "=254" for a constant; the variable's name for a
// reference, with " &0xF8" for a mask and " info" for the INFO qualifier;
// "(none)" for a reference whose resolution gave nothing.
inline std::string show(const host::Ref<host::IDDDataItem>& entry) {
    const auto& item = dynamic_cast<const refhost::DataItem&>(*entry);
    std::ostringstream out;
    if (item.kind == host::dataItemConstant) {
        const auto& value = item.constant.value();
        out << "=" << (value.holds<std::int16_t>() ? std::to_string(value.get<std::int16_t>()) : "(not int16)");
        return out.str();
    }
    if (item.kind != host::dataItemReference) {
        return "(no kind)";
    }
    out << (!item.itemRefWritten ? "(unwritten)" : item.itemRef ? item.itemRef->Name() : "(none)");
    if (item.itemRef && item.itemRef->Kind() != host::kindVariable) {
        out << " kind " << item.itemRef->Kind();
    }
    if (!item.mask) {
        out << " (no mask)";
    } else if (*item.mask != 0) {
        out << " &0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << *item.mask;
    }
    if (item.info) {
        out << (*item.info == host::True ? " info" : " info=" + std::to_string(*item.info));
    }
    return out.str();
}

inline std::vector<std::string> show(const host::Ref<host::IDDDataItemList>& list) {
    std::vector<std::string> lines;
    if (!list) {
        lines.emplace_back("(no list)");
        return lines;
    }
    for (const auto& entry : dynamic_cast<const refhost::DataItemList&>(*list).entries) {
        lines.push_back(show(entry));
    }
    return lines;
}

inline const refhost::Transaction& transaction(const host::Ref<host::IDDTransaction>& entry) {
    return dynamic_cast<const refhost::Transaction&>(*entry);
}

inline std::vector<std::shared_ptr<refhost::ResponseCode>> responseCodes(const refhost::HartCommand& command) {
    std::vector<std::shared_ptr<refhost::ResponseCode>> codes;
    for (const auto& entry : dynamic_cast<const refhost::ResponseCodeList&>(*command.responseCodes).entries) {
        codes.push_back(std::dynamic_pointer_cast<refhost::ResponseCode>(entry));
    }
    return codes;
}

}  // namespace commands_test
