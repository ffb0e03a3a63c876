#include "menus/menus.hpp"

namespace menus {

void registerMenus(host::IComponentModel& /*model*/) {}
void describeMenu(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& /*name*/,
                  host::Ref<host::IDDMenu>& /*obj*/) {}

}  // namespace menus
