// A host value as the JSON outputs show it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "refhost/session.hpp"

namespace refhost {

// Numbers as numbers (a float with the digits it holds), texts as texts, none as null.
nlohmann::ordered_json valueJson(const Variant& value);
// valueJson as output shows it: a secret variable's value masked.
nlohmann::ordered_json shownJson(const std::string& name, const Variant& value);

}  // namespace refhost
