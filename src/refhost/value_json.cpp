/*
 * Turns a Variant into JSON by checking its kind in order: text, empty, integer, float, then any
 * other number. shownJson masks secret names before this runs.
 */
#include "refhost/value_json.hpp"

#include <cstdint>

#include "refhost/describe.hpp"
#include "refhost/display.hpp"

namespace refhost {

nlohmann::ordered_json valueJson(const Variant& value) {
    if (value.holds<std::string>()) {
        return value.get<std::string>();
    }
    if (value.isEmpty()) {
        return nullptr;
    }
    if (value.isInteger()) {
        // Integers are widened to 64 bits for JSON.
        return static_cast<std::int64_t>(*value.number());
    }
    if (value.holds<float>()) {
        return toJson(value);  // the digits the float holds, or "NaN", "Infinity", "-Infinity"
    }
    return *value.number();
}

nlohmann::ordered_json shownJson(const std::string& name, const Variant& value) {
    return isSecret(name) ? nlohmann::ordered_json(maskedValue) : valueJson(value);
}

}  // namespace refhost
