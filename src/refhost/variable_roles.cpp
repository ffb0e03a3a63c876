#include "refhost/variable_roles.hpp"

#include <algorithm>
#include <cstdint>

namespace refhost {

namespace {

// The CLASS flag of the values that change while the device runs.
constexpr std::int32_t dynamicClass = 9;

}  // namespace

bool isDynamic(Session& session, const std::string& name) {
    const auto described = session.describeVariable(name);
    if (!described->classes) {
        return false;
    }
    const auto flags = described->classes->trueFlags();
    return std::find(flags.begin(), flags.end(), dynamicClass) != flags.end();
}

bool startsAnAction(Session& session, const std::string& name) {
    const auto described = session.describeVariable(name);
    const auto* actions = dynamic_cast<const RefList*>(described->postWrite.get());
    return actions != nullptr && !actions->entries.empty();
}

}  // namespace refhost
