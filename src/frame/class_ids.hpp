// Fixed identifiers of the component's type library, its two creatable
// classes and their default (empty) interfaces.
#pragma once

#include <string_view>

#include "platform/guid.hpp"

namespace frame {

// DllRegisterServer records this one library identifier for both classes, next to each class
// identifier, prog id and the module path.
inline constexpr platform::Guid libraryId{0x8C3E5A40, 0x2B71, 0x4D0E, {0xA5, 0x3F, 0x6B, 0x12, 0xD0, 0x4E, 0x91, 0x10}};
// DllGetClassObject compares the requested class against this and the data-model identifier to
// choose which factory to hand out.
inline constexpr platform::Guid kernelInformationClassId{
    0x8C3E5A41, 0x2B71, 0x4D0E, {0xA5, 0x3F, 0x6B, 0x12, 0xD0, 0x4E, 0x91, 0x11}};
inline constexpr platform::Guid ddDataModelClassId{
    0x8C3E5A42, 0x2B71, 0x4D0E, {0xA5, 0x3F, 0x6B, 0x12, 0xD0, 0x4E, 0x91, 0x12}};
// Each class's QueryInterface accepts its default interface identifier as well as its host
// interface and IUnknown, and resources.cpp stores both identifiers as custom resources.
inline constexpr platform::Guid kernelInformationDefaultInterfaceId{
    0x8C3E5A43, 0x2B71, 0x4D0E, {0xA5, 0x3F, 0x6B, 0x12, 0xD0, 0x4E, 0x91, 0x13}};
inline constexpr platform::Guid ddDataModelDefaultInterfaceId{
    0x8C3E5A44, 0x2B71, 0x4D0E, {0xA5, 0x3F, 0x6B, 0x12, 0xD0, 0x4E, 0x91, 0x14}};

// Registered as each class's prog id alongside its class identifier.
inline constexpr std::string_view kernelInformationProgId = "VEREVI_D52046337.KernelInformation";
inline constexpr std::string_view ddDataModelProgId = "VEREVI_D52046337.DDDataModel";

}  // namespace frame
