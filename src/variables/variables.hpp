// The variables of the device: registration, attributes and validity.
#pragma once

#include <string>

#include "host/kernel.hpp"
#include "variables/registry.hpp"

namespace variables {

// Fills `obj` with the attributes of the named variable; an unknown name leaves it as it is.
void describeVariable(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                      host::Ref<host::IDDVariable>& obj);

// Applies the variable's validity rule to `obj` and returns the flag it then holds.
host::Bool variableValidity(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                            host::Ref<host::IDDVariable>& obj);

}  // namespace variables
