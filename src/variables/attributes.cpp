#include "core/dispatch.hpp"
#include "variables/variables.hpp"

namespace variables {
namespace {

const core::NameIndex& index() {
    static const core::NameIndex names(variableNames());
    return names;
}

}  // namespace

void describeVariable(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& name,
                      host::Ref<host::IDDVariable>& /*obj*/) {
    (void)index().find(name);
}

host::Bool variableValidity(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& /*name*/,
                            host::Ref<host::IDDVariable>& obj) {
    return host::use(obj, "variable").get_Validity();
}

}  // namespace variables
