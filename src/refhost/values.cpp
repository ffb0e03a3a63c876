/*
 * Converts a value given as command-line text or as JSON into the Variant a variable is edited
 * with. toVariant first tries an enumerated variable's entry texts. Otherwise it derives a Fit
 * (type code, size, integer range) from the variable's description and dispatches to fromText or
 * fromJson, which both throw one misfit error built from the fit and the given value. applyValues
 * resolves, converts and edits each value in turn, and errors carry the value's source in front.
 */
#include <cstdint>
#include <functional>
#include <limits>

#include "hart/numbers.hpp"
#include "hart/types.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/describe.hpp"
#include "refhost/display.hpp"
#include "refhost/json_float.hpp"
#include "refhost/names.hpp"

namespace refhost {
namespace {

// What a value must be to fit the variable, as the component described it.
struct Fit {
    std::int32_t typeCode = 0;
    std::int16_t size = 0;
    std::int64_t lowest = 0;  // integer types
    std::int64_t highest = 0;

    [[nodiscard]] bool isText() const { return typeCode == host::typeAscii || typeCode == host::typePackedAscii; }
    [[nodiscard]] bool isFloat() const { return typeCode == host::typeFloat; }
    // DATE values are texts, "YYYY-MM-DD", as datasets write them.
    [[nodiscard]] bool isDate() const { return typeCode == host::typeDate; }

    [[nodiscard]] std::string expected() const {
        if (isDate()) {
            return "a date YYYY-MM-DD from 1900-01-01 to 2155-12-31";
        }
        if (isText()) {
            return "a text of at most " + std::to_string(size) + " characters";
        }
        if (isFloat()) {
            return "a number that a FLOAT can hold";
        }
        return "an integer from " + std::to_string(lowest) + " to " + std::to_string(highest);
    }
};

Fit fitOf(const Variable& variable, const std::string& name) {
    const auto* type = dynamic_cast<const VariableType*>(variable.type.get());
    // A FLOAT has no size of its own to describe; every other type does.
    if (type == nullptr || !type->typeCode || (*type->typeCode != host::typeFloat && !type->size)) {
        throw host::Failure("the type of variable " + name + " is not described");
    }
    Fit fit{.typeCode = *type->typeCode, .size = type->size.value_or(0)};
    // Every integer type of the component is unsigned; the host holds integers in 32 bits.
    const int bits = 8 * fit.size;
    // Size 1 gives 255, size 2 gives 65535, size 3 gives 16777215. Size 4 is capped at 2147483647,
    // since values are narrowed to int32. lowest stays 0.
    fit.highest = bits >= 31 ? std::numeric_limits<std::int32_t>::max() : (std::int64_t{1} << bits) - 1;
    return fit;
}

// A calendar day the three DATE bytes carry, as the text it was given in.
host::Variant dateFrom(const std::string& text, const std::function<BadInput()>& misfit) {
    hart::Date date;
    try {
        // Unparsable text and a date outside what the three bytes carry both give the misfit
        // error. The text itself is returned, not a reformatted one.
        date = hart::parseDate(text);
    } catch (const hart::ValueError&) {
        throw misfit();
    }
    if (!hart::isCarriedDate(date)) {
        throw misfit();
    }
    return text;
}

host::Variant fromJson(const Fit& fit, const nlohmann::json& value, const std::function<BadInput()>& misfit) {
    if (fit.isDate()) {
        if (!value.is_string()) {
            throw misfit();
        }
        return dateFrom(value.get<std::string>(), misfit);
    }
    if (fit.isText()) {
        // The limit counts the string's bytes: size 8 takes "ABCDEFGH" and rejects nine
        // characters.
        if (!value.is_string() || value.get_ref<const std::string&>().size() > static_cast<std::size_t>(fit.size)) {
            throw misfit();
        }
        return value.get<std::string>();
    }
    if (fit.isFloat()) {
        const auto number = floatFromJson(value);
        if (!number) {
            throw misfit();
        }
        return *number;
    }
    // Unsigned JSON is compared as uint64, so a value above the int64 maximum cannot wrap. A
    // negative one reaches the signed branch and fails against lowest 0.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(fit.highest)) {
            throw misfit();
        }
        return static_cast<std::int32_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < fit.lowest || number > fit.highest) {
            throw misfit();
        }
        return static_cast<std::int32_t>(number);
    }
    // Booleans, null, fractional numbers and structures all fail for an integer type.
    throw misfit();
}

host::Variant fromText(const Fit& fit, const std::string& text, const std::function<BadInput()>& misfit) {
    if (fit.isDate()) {
        return dateFrom(text, misfit);
    }
    if (fit.isText()) {
        if (text.size() > static_cast<std::size_t>(fit.size)) {
            throw misfit();
        }
        return text;
    }
    if (fit.isFloat()) {
        // A double beyond the float range, such as 1e39, is rejected instead of becoming infinity
        // in the cast.
        const auto number = hart::wholeNumber<double>(text);
        if (!number ||
            // NOLINTNEXTLINE(readability-simplify-boolean-expr): NaN fails both; De Morgan's form lets it in.
            !(*number >= std::numeric_limits<float>::lowest() && *number <= std::numeric_limits<float>::max())) {
            throw misfit();
        }
        return static_cast<float>(*number);
    }
    const auto number = hart::wholeNumber<std::int64_t>(text);
    // The check runs in 64 bits before narrowing, so "4294967296" for a 4-byte variable fails
    // against 2147483647.
    if (!number || *number < fit.lowest || *number > fit.highest) {
        throw misfit();
    }
    return static_cast<std::int32_t>(*number);
}

// The given value as a message shows it: short texts quoted, long ones and structures by what they are.
std::string givenText(const Fit& fit, const UserValue& value) {
    constexpr std::size_t longestShown = 40;
    const auto* json = std::get_if<nlohmann::json>(&value);
    // For JSON, only a string gives a pointer; the plain string alternative always does.
    const auto* text = json != nullptr ? json->get_ptr<const std::string*>() : &std::get<std::string>(value);
    if (text != nullptr) {
        // Texts for text variables and texts over 40 characters show only their length. Others are
        // quoted, with invalid UTF-8 replaced rather than throwing: "abc" for an integer variable
        // shows as "abc" in quotes.
        return fit.isText() || text->size() > longestShown
                   ? "a text of " + std::to_string(text->size()) + " characters"
                   : nlohmann::json(*text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (json->is_structured()) {
        return json->is_array() ? "a JSON array" : "a JSON object";
    }
    return json->dump();
}

// The text given for an enumerated variable, when it is no number: an entry's text, in any language or case.
const std::string* entryTextGiven(const Variable& variable, const UserValue& value) {
    const auto* type = dynamic_cast<const VariableType*>(variable.type.get());
    if (type == nullptr || type->typeCode != host::typeEnumerated) {
        return nullptr;
    }
    const auto* json = std::get_if<nlohmann::json>(&value);
    const auto* text = json != nullptr ? json->get_ptr<const std::string*>() : &std::get<std::string>(value);
    // A text that parses as a whole number goes to the numeric path, so "3" means the value 3, not
    // an entry named "3".
    return text != nullptr && !hart::wholeNumber<std::int64_t>(*text) ? text : nullptr;
}

}  // namespace

host::Variant toVariant(const Variable& variable, const std::string& name, const UserValue& value) {
    if (const auto* text = entryTextGiven(variable, value)) {
        const auto& type = dynamic_cast<const VariableType&>(*variable.type);
        if (const auto entry = entryValue(type, *text)) {
            return *entry;
        }
        // Neither a number nor an entry's text: what the user wants is one of the entries.
        const auto quoted = nlohmann::json(*text).dump();
        throw BadInput("value of " + shownText(name) +
                       (type.enums.empty() ? " cannot be " + quoted + ": it has no entries with the device's settings"
                                           : " must be one of " + entriesText(type, "en") + ", not " + quoted));
    }
    const auto fit = fitOf(variable, name);
    // The message is built only when a check fails. It captures fit and value by reference, so it
    // must not outlive this call.
    const std::function<BadInput()> misfit = [&] {
        return BadInput("value of " + shownText(name) + " must be " + fit.expected() + ", not " +
                        givenText(fit, value));
    };
    if (const auto* text = std::get_if<std::string>(&value)) {
        return fromText(fit, *text, misfit);
    }
    return fromJson(fit, std::get<nlohmann::json>(value), misfit);
}

void applyValues(Session& session, const Values& values) {
    for (const auto& [name, input] : values) {
        const auto prefix = input.source.empty() ? std::string() : shownText(input.source) + ": ";
        try {
            const auto resolved = resolveVariable(session, name);
            auto& variable = session.variable(resolved);
            // Each value is edited as soon as it converts, and a later failure leaves earlier
            // edits in place.
            variable.edit(toVariant(variable, resolved, input.value));
        } catch (const BadInput& error) {
            // Errors from resolving, lookup and conversion alike get the source in front.
            throw BadInput(prefix + error.what());
        }
    }
}

}  // namespace refhost
