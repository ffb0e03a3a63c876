// Who the device is: the constants every part of the component shares.
#pragma once

#include <cstdint>
#include <string_view>

namespace core {

inline constexpr std::uint8_t manufacturerCode = 0x2A;
inline constexpr std::uint8_t deviceTypeCode = 0x4D;
inline constexpr std::uint8_t deviceRevision = 2;
inline constexpr std::uint8_t descriptionRevision = 5;

inline constexpr std::string_view manufacturerName = "Zevorudi+Vidav";
inline constexpr std::string_view deviceName = "Dururodi M PH / ZUZ 2x3 / V2.50";
inline constexpr std::string_view deviceDescription = "Electrochemical Analyser (pH)";
inline constexpr std::string_view componentName = "VEREVI_D52046337";
inline constexpr std::string_view serverFileName = "VEREVI_D52046337.dll";
inline constexpr std::string_view localVersion = " 1.4.188.39";

// Source name of the device's own definitions in run-time description error
// texts: manufacturer and device type code in two hex digits each, then the
// revisions and the source file.
inline constexpr std::string_view deviceSourceName = "2A/4D/0205/Didivudi_VIV2O3";

}  // namespace core
