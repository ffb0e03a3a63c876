// The device's variables in registration order.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "host/kernel.hpp"

namespace variables {

inline constexpr std::size_t variableCount = 207;

// Every variable's name in registration order, which is also the order of
// every variable dispatch; taken from the row tables.
std::span<const std::string_view> variableNames();

void registerVariables(host::IComponentModel& model);

}  // namespace variables
