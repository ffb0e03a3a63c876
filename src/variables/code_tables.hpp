// The HART common tables (units, materials, manufacturer identification) as
// enumeration entries, and the texts that the code tables share.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "variables/catalogue.hpp"

namespace variables {

inline constexpr std::string_view notUsed = "Not used|fr|Non utilisé|de|Nicht benutzt|kt|Mishiyo";
inline constexpr std::string_view none = "None|fr|Aucun|de|Keine|kt|Nashi";
inline constexpr std::string_view unknown = "Unknown|fr|Inconnu|de|Unbekannt|kt|Fumei";
inline constexpr std::string_view special = "Spcl|fr|Spécial|de|Spezial|kt|Tokushu";

// Entry 36 of the unit table, also the one entry of unit_mV: the two read the same.
inline constexpr std::string_view millivolts = "mV|kt|.b.mV.e.";

// Ascending codes; every entry below 250 carries the unit's long name as help.
extern const std::array<Entry, 132> unitCodes;
// Ascending codes; every entry below 250 carries the material's full name as help.
extern const std::array<Entry, 33> materialCodes;
// Ascending codes, company names without help.
extern const std::array<Entry, 79> manufacturerCodes;
// The codes of manufacturerCodes, in the same order.
extern const std::array<std::int32_t, 79> manufacturerCodeValues;

}  // namespace variables
