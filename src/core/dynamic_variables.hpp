// The item array dynamic_variables, through which commands, menus and method
// bodies reach the device's dynamic variables by position.
#pragma once

#include <cstdint>

#include "host/kernel.hpp"

namespace core {

// dynamic_variables as the kernel knows it now; nothing when it does not (what that means is the caller's).
[[nodiscard]] host::Ref<host::IDDItemArray> dynamicVariables(host::IKernel& kernel, host::IHostObjects& objects);

// Element `index` of dynamic_variables; nothing when the array has no such element.
[[nodiscard]] host::Ref<host::IDDItem> dynamicVariable(host::IKernel& kernel, host::IDDItemArray& array,
                                                       std::int16_t index);

}  // namespace core
