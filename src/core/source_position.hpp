// Where a run-time description error points: a source name, ":", the line
// right-aligned in four characters, "," and the column right-aligned in three,
// e.g. "2A/4D/0205/Didivudi_VIV2O3:4527, 40". The error text follows it after ": ".
#pragma once

#include <string>
#include <string_view>

namespace core {

std::string sourcePosition(std::string_view source, int line, int column);

}  // namespace core
