// What a user sees of a variable: texts in the chosen language and values in
// the variable's display format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "access/access_codes.hpp"
#include "refhost/objects.hpp"

namespace refhost {

// A number in a display format as the description writes them (".2f", "4u",
// "%G", "%.3e"); texts quoted; a format the host cannot read shows the value
// as valueText does.
std::string formattedValue(const Variant& value, const std::string& displayFormat);

// The value in the described variable's display format.
std::string displayedValue(const Variable& described, const Variant& value);

// The secret variables (access/access_codes.hpp): wherever a value is shown, theirs shows as maskedValue.
using core::isSecret;
using core::maskedValue;

// The entry text of an enumerated value in the language; empty when the variable has no entry for it.
std::string entryText(const Variable& described, const Variant& value, std::string_view language);

// The text of one bit of a bit-enumerated variable in the language; empty when the variable has no entry for it.
std::string bitEntryText(const Variable& described, std::int32_t mask, std::string_view language);

}  // namespace refhost
