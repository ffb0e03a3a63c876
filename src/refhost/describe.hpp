// The description dump: everything the component tells the host about the
// device, as one JSON document (format 1, documented in describe-format.md).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "host/variant.hpp"
#include "refhost/component.hpp"
#include "refhost/session.hpp"

namespace refhost {

// A value for a variable as a user gives it: a JSON value (values files,
// scripts), or a text typed by the user (`--set`, the terminal) that is read
// by the variable's type, so that a text variable can hold "5".
using UserValue = std::variant<nlohmann::json, std::string>;

// A user's value and where it comes from ("values.json", "--set"), which
// messages about it name; an empty source is named by the caller.
struct InputValue {
    UserValue value;
    std::string source;
};
using Values = std::map<std::string, InputValue>;

// The value as the variable holds it. It must fit the variable's type and
// size: an integer in the range of its size, a FLOAT in float range, a text
// no longer than the variable; otherwise BadInput names the variable.
host::Variant toVariant(const Variable& variable, const std::string& name, const UserValue& value);

// Loads the values into the session's described variables. A name that is no
// variable, or a value that does not fit, throws BadInput naming the source
// and the variable.
void applyValues(Session& session, const Values& values);

// The JSON form of one described host object (the entries of the dump's lists).
nlohmann::ordered_json variableJson(const std::string& name, const Variable& variable);
nlohmann::ordered_json commandJson(const std::string& name, const HartCommand& command);
nlohmann::ordered_json arrayJson(const std::string& name, const ItemArray& array);
nlohmann::ordered_json collectionJson(const std::string& name, const NamedCollection& collection);
nlohmann::ordered_json menuJson(const std::string& name, const Menu& menu);

// The entry of one registered item in the dump's list of its kind, described
// under the session's values now (with a device attached, fetching what its
// conditions read); null for a kind the dump does not list (edit displays).
nlohmann::ordered_json describeItem(Session& session, const std::string& name, std::int32_t kind);

// The description item by item, for a view that shows a few: an item is
// described when it is first asked for and then kept, so a device attached to
// the session is asked only for what those items' conditions read.
class DescribedItems {
public:
    explicit DescribedItems(Session& session) : session_(session) {}

    // The item of the dump's list with that name; nullptr when none is registered.
    [[nodiscard]] const nlohmann::ordered_json* find(const std::string& list, const std::string& name);
    // Every item of the list, in the order of registration, each described.
    [[nodiscard]] std::vector<const nlohmann::ordered_json*> all(const std::string& list);
    // The names of the list's items in the order of registration, none described.
    [[nodiscard]] std::vector<std::string> names(const std::string& list) const;

private:
    Session& session_;
    std::map<std::pair<std::string, std::string>, nlohmann::ordered_json> described_;
};

nlohmann::ordered_json describeIdentity(const Component& component);
nlohmann::ordered_json describeDevice(const Component& component, const Values& values);
// The same under the values the session holds or, with a device attached, fetches.
nlohmann::ordered_json describeSession(const Component& component, Session& session);

// The JSON form of a value: integers stay integers, floats print as the
// shortest decimal that reads back to the same float.
nlohmann::ordered_json toJson(const host::Variant& value);

}  // namespace refhost
