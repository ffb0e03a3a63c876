// The device's methods: registration, attributes, validity and bodies.
#pragma once

#include <string>

#include "host/kernel.hpp"

namespace methods {

void registerMethods(host::IComponentModel& model);
void describeMethod(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                    host::Ref<host::IDDMethod>& obj);
host::Bool methodValidity(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                          host::Ref<host::IDDMethod>& obj);
// Runs the named method's body; an unknown name runs nothing.
void executeMethodBody(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                       host::Ref<host::IDDObject>& run, host::Bool& inAbort);

}  // namespace methods
