// Resources that a module carries for the operating system: version
// information, a string table, icon groups and custom binary resources.
// A module publishes its table through the exported function
// `PlatformModuleResources`; `loadModuleResources` finds it in a loaded module.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct VersionInfo {
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    std::uint32_t fileOs = 0;    // 0x00000004: 32-bit Windows
    std::uint32_t fileType = 0;  // 0x00000002: dynamic-link library
    std::uint32_t fileFlags = 0;
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    std::vector<std::pair<std::string, std::string>> strings;  // one string block, in order
};

inline constexpr std::uint32_t fileOsWindows32 = 0x00000004;
inline constexpr std::uint32_t fileTypeDll = 0x00000002;

struct ResourceTable {
    VersionInfo version;
    std::map<int, std::string> strings;
    std::map<int, std::span<const std::uint8_t>> iconGroups;  // icon files, one image each
    std::map<std::string, std::vector<std::uint8_t>> custom;  // keyed "TYPE/number"
};

using ModuleResourcesFn = const ResourceTable* (*)();
inline constexpr const char* moduleResourcesSymbol = "PlatformModuleResources";

// The resource table of a module opened with dlopen; throws when it has none.
const ResourceTable& loadModuleResources(void* moduleHandle);

}  // namespace platform
