// The device's HART command records: registration and description.
#pragma once

#include <string>

#include "host/kernel.hpp"

namespace commands {

void registerCommands(host::IComponentModel& model, host::IDDRefList& commandList);

// Fills `obj` with the named command's record; an unknown name leaves it as it is.
void describeCommand(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                     host::Ref<host::IDDHartCommand>& obj);

}  // namespace commands
