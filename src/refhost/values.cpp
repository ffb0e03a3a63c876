#include <optional>
#include <stdexcept>

#include "refhost/describe.hpp"

namespace refhost {
namespace {

// The type code the component gives the variable, or nothing when it gives none.
std::optional<std::int32_t> typeCodeOf(Session& session, const std::string& name) {
    host::Ref<host::IDDVariable> probe = session.model.objects().newVariable();
    try {
        session.dataModel().ComputeVarAttrs(session.kernel, session.model, name, probe);
    } catch (const std::exception&) {
        // The type code is written early; what the component wrote before failing is enough.
    }
    return dynamic_cast<const VariableType&>(*probe->get_Type()).typeCode;
}

host::Variant toVariant(const std::string& name, const nlohmann::ordered_json& value,
                        std::optional<std::int32_t> typeCode) {
    const auto wrongKind = [&](const char* expected) {
        return std::invalid_argument("value of " + name + " must be " + expected + ", not " + value.dump());
    };
    // DATE values are texts too, "YYYY-MM-DD", as datasets write them.
    const bool text = typeCode == host::typeAscii || typeCode == host::typePackedAscii || typeCode == host::typeDate;
    if (value.is_string()) {
        if (typeCode && !text) {
            throw wrongKind("a number");
        }
        return value.get<std::string>();
    }
    if (text) {
        throw wrongKind("a text");
    }
    if (value.is_number_integer() || value.is_number_unsigned()) {
        const auto number = value.get<std::int64_t>();
        if (number < INT32_MIN || number > INT32_MAX) {
            throw wrongKind("a 32-bit integer");
        }
        if (typeCode == host::typeFloat) {
            return static_cast<float>(number);
        }
        return static_cast<std::int32_t>(number);
    }
    if (value.is_number_float()) {
        if (typeCode && typeCode != host::typeFloat) {
            throw wrongKind("an integer");
        }
        return typeCode ? host::Variant(value.get<float>()) : host::Variant(value.get<double>());
    }
    throw wrongKind(typeCode ? (text ? "a text" : "a number") : "a number or a text");
}

}  // namespace

void applyValues(Session& session, const Values& values) {
    for (const auto& [name, value] : values) {
        auto& variable = session.variable(name);
        variable.value = toVariant(name, value, typeCodeOf(session, name));
    }
}

}  // namespace refhost
