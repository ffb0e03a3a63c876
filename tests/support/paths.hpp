// Where the build put the component and ddhost.
#pragma once

namespace support {

inline constexpr const char* componentPath = DD_COMPONENT_PATH;
inline constexpr const char* ddhostPath = DD_HOST_PATH;
inline constexpr const char* sourceDir = DD_SOURCE_DIR;

}  // namespace support
