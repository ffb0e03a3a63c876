// The component's own resources.
#pragma once

#include "platform/resources.hpp"

namespace frame {

inline constexpr int manufacturerIconGroup = 100;
inline constexpr int deviceIconGroup = 101;
inline constexpr int companyStringId = 1000;

const platform::ResourceTable& moduleResources();

}  // namespace frame
