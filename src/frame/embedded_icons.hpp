// The icon files of resources/, compiled into the module (generated source).
#pragma once

#include <cstdint>
#include <span>

namespace frame {

std::span<const std::uint8_t> manufacturerIconFile();
std::span<const std::uint8_t> deviceIconFile();

}  // namespace frame
