/*
 * Supplies configurationRows to registry.cpp's join; here it returns an empty span.
 */
#include "variables/catalogue.hpp"

namespace variables {

std::span<const VariableRow> configurationRows() { return {}; }

}  // namespace variables
