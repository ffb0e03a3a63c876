// The description dump: everything the component tells the host about the
// device, as one JSON document (format 1, documented in describe-format.md).
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "host/variant.hpp"
#include "refhost/component.hpp"
#include "refhost/session.hpp"

namespace refhost {

using Values = std::map<std::string, nlohmann::ordered_json>;

// Loads the values into the session's variables. A name that is no variable,
// or a value of the wrong kind for the variable, throws std::invalid_argument
// naming the variable.
void applyValues(Session& session, const Values& values);

// The JSON form of one described host object (the entries of the dump's lists).
nlohmann::ordered_json variableJson(const std::string& name, const Variable& variable);
nlohmann::ordered_json commandJson(const std::string& name, const HartCommand& command);
nlohmann::ordered_json arrayJson(const std::string& name, const ItemArray& array);
nlohmann::ordered_json collectionJson(const std::string& name, const NamedCollection& collection);
nlohmann::ordered_json menuJson(const std::string& name, const Menu& menu);

nlohmann::ordered_json describeIdentity(const Component& component);
nlohmann::ordered_json describeDevice(const Component& component, const Values& values);

// The JSON form of a value: integers stay integers, floats print as the
// shortest decimal that reads back to the same float.
nlohmann::ordered_json toJson(const host::Variant& value);

}  // namespace refhost
