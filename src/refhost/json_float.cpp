/*
 * Converts FLOAT values to and from JSON. nonFiniteText spells NaN and the two infinities as
 * texts. floatFromJson reads back either a number in float range or exactly one of those same
 * three texts.
 */
#include "refhost/json_float.hpp"

#include <cmath>
#include <limits>
#include <string_view>

namespace refhost {
namespace {

constexpr std::string_view notANumberText = "NaN";
constexpr std::string_view infinityText = "Infinity";
constexpr std::string_view minusInfinityText = "-Infinity";

}  // namespace

std::string nonFiniteText(double number) {
    if (std::isnan(number)) {
        return std::string(notANumberText);
    }
    // Any number that is not NaN and is above zero gives "Infinity", so callers pass only
    // non-finite numbers.
    return std::string(number > 0 ? infinityText : minusInfinityText);
}

std::optional<float> floatFromJson(const nlohmann::json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == notANumberText) {
            return std::numeric_limits<float>::quiet_NaN();
        }
        if (text == infinityText) {
            return std::numeric_limits<float>::infinity();
        }
        if (text == minusInfinityText) {
            return -std::numeric_limits<float>::infinity();
        }
        // Matching is exact and case-sensitive: "nan" or "inf" is refused like any other text.
        return std::nullopt;
    }
    if (!value.is_number()) {
        return std::nullopt;
    }
    const auto number = value.get<double>();
    // NOLINTNEXTLINE(readability-simplify-boolean-expr): NaN fails both; De Morgan's form lets it in.
    if (!(number >= std::numeric_limits<float>::lowest() && number <= std::numeric_limits<float>::max())) {
        return std::nullopt;
    }
    return static_cast<float>(number);
}

}  // namespace refhost
