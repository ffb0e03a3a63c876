// The HART common tables (units, materials, manufacturer identification) as
// enumeration entries.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "variables/catalogue.hpp"
#include "variables/texts.hpp"

namespace variables {

// Ascending codes; every entry below 250 carries the unit's long name as help.
extern const std::array<Entry, 132> unitCodes;
// Ascending codes; every entry below 250 carries the material's full name as help.
extern const std::array<Entry, 33> materialCodes;
// Ascending codes, company names without help.
extern const std::array<Entry, 79> manufacturerCodes;
// The codes of manufacturerCodes, in the same order.
extern const std::array<std::int32_t, 79> manufacturerCodeValues;

}  // namespace variables
