#include "variables/registry.hpp"

#include <array>

#include "core/dispatch.hpp"
#include "core/registration.hpp"

namespace variables {

static_assert(core::namesAreUnique(registrationOrder));

std::span<const std::string_view> variableNames() { return registrationOrder; }

void registerVariables(host::IComponentModel& model) {
    for (const auto name : registrationOrder) {
        core::registerItem(model, model.Objects().newVariable(), name, host::kindVariable);
    }
}

}  // namespace variables
