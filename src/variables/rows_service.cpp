#include "variables/catalogue.hpp"

namespace variables {

std::span<const VariableRow> serviceRows() { return {}; }

}  // namespace variables
