#include "commands/commands.hpp"

namespace commands {

void registerCommands(host::IComponentModel& /*model*/, host::IDDRefList& /*commandList*/) {}

void describeCommand(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& /*name*/,
                     host::Ref<host::IDDHartCommand>& /*obj*/) {}

}  // namespace commands
