// The device's variables in registration order.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "host/kernel.hpp"

namespace variables {

inline constexpr std::size_t variableCount = 207;
std::span<const std::string_view> variableNames();

void registerVariables(host::IComponentModel& model);

}  // namespace variables
