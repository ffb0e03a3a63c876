// The simulated transmitter's starting values where the description has none.
#pragma once

#include <map>
#include <string>

#include "host/variant.hpp"
#include "refhost/objects.hpp"

namespace sim {

const std::map<std::string, refhost::Variant>& plausibleValues();

}  // namespace sim
