#include "variables/registry.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "core/registration.hpp"
#include "variables/catalogue.hpp"

namespace variables {
namespace {

// The device registers its variables table by table, in this order.
constexpr std::array registrationTables{
    &methodStateRows, &universalRows, &configurationRows, &serviceRows, &primaryVariableRows, &hostSettingRows,
};

struct Registration {
    std::array<const VariableRow*, variableCount> rows{};
    std::array<std::string_view, variableCount> names{};
};

// Each table is checked on its own at compile time; whether they add up to the
// device's variables, each once, can only be seen here.
Registration joinTables() {
    Registration registration;
    std::unordered_set<std::string_view> seen;
    std::size_t count = 0;
    for (const auto table : registrationTables) {
        for (const auto& row : table()) {
            if (!seen.insert(row.name).second) {
                throw std::logic_error("variable " + std::string(row.name) + " has two rows");
            }
            if (count < variableCount) {
                registration.rows.at(count) = &row;
                registration.names.at(count) = row.name;
            }
            ++count;
        }
    }
    if (count != variableCount) {
        throw std::logic_error("the variable tables hold " + std::to_string(count) + " rows, not " +
                               std::to_string(variableCount));
    }
    return registration;
}

const Registration& registration() {
    static const Registration joined = joinTables();
    return joined;
}

}  // namespace

std::span<const VariableRow* const, variableCount> rowsInRegistrationOrder() { return registration().rows; }

std::span<const std::string_view> variableNames() { return registration().names; }

void registerVariables(host::IComponentModel& model) {
    for (const auto name : variableNames()) {
        core::registerItem(model, model.Objects().newVariable(), name, host::kindVariable);
    }
}

}  // namespace variables
