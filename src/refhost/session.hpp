// One host session with a loaded component: the component model, the kernel,
// the command and relation lists, and the component's DDDataModel.
#pragma once

#include <string>

#include "host/data_model.hpp"
#include "refhost/component.hpp"
#include "refhost/model.hpp"

namespace refhost {

class Session {
public:
    explicit Session(const Component& component, const CallLogPtr& log = nullptr);

    // Calls the eight registration operations in the host's order.
    void registerAll();
    // Describes the registered item arrays and collections in place, so that
    // the kernel can resolve elements and members through them, then the
    // registered variables, so that the component can read their entries.
    void describeRegisteredItems();

    // The registered variable with that name; throws naming it when there is none.
    [[nodiscard]] Variable& variable(const std::string& name) const;
    // Holds the value as the device's (or, with no device attached, as the host's own).
    void setValue(const std::string& name, const Variant& value) const { variable(name).hold(value); }
    // The value as anything in the host reads it: fetched from the attached device when not held yet.
    [[nodiscard]] Variant value(const std::string& name) const { return variable(name).get_Value(); }
    // The variable as the description gives it under the current values: a new object
    // (type, formats, range, entries, validity, handling, labels, actions).
    [[nodiscard]] std::shared_ptr<Variable> describeVariable(const std::string& name);

    [[nodiscard]] host::IDDDataModel& dataModel() const { return *dataModel_; }
    ComponentModel model;
    Kernel kernel{model.items()};
    RefList commandList;
    RefList relationList;

private:
    platform::ComPtr<host::IDDDataModel> dataModel_;
};

}  // namespace refhost
