/*
 * Turns a variable's value into the text a person reads. readFormat parses a display format into
 * flags, width, precision and conversion. formattedValue then builds a printf spec only from those
 * parsed parts, and falls back to valueText for texts, non-finite numbers and formats it cannot
 * read. entryText, bitEntryText, setBitsText and entriesText pick the chosen language's section of
 * enumeration descriptions. ValueFormatter ties these to a Session: shown picks the device-id,
 * bit-enumerated, date or general case, and adds the unit only when no entry text was set.
 */
#include "refhost/display.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "hart/bytes.hpp"
#include "refhost/codec.hpp"
#include "refhost/relations.hpp"
#include "refhost/texts.hpp"

namespace refhost {
namespace {

// A display format read into the parts printf takes; nothing for a format
// the host does not read, so that no text of the description reaches printf.
struct Format {
    // Any run of the characters "-+ 0#", kept in the order written and passed to printf unchanged.
    std::string flags;
    std::optional<int> width;
    std::optional<int> precision;
    // readFormat always sets this from the format's last character before returning a Format, so
    // the default never reaches printf.
    char conversion = 'G';

    // formattedValue passes a long long for these conversions and a double for the rest.
    [[nodiscard]] bool isInteger() const { return std::string_view("diuxXo").find(conversion) != std::string::npos; }
};

// The number written at `at`, if any; false when it is too large for a display format.
bool readDigits(const std::string& text, std::size_t& at, std::optional<int>& number) {
    // Width and precision stay at most 40. "123" fails as soon as the third digit makes 123,
    // without reading further.
    constexpr int largest = 40;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
        // The number starts at the first digit, so a format with no digits here leaves the width
        // or precision absent rather than zero.
        number = number.value_or(0) * 10 + (text[at] - '0');
        if (*number > largest) {
            return false;
        }
        ++at;
    }
    return true;
}

std::optional<Format> readFormat(const std::string& text) {
    Format format;
    // A leading '%' is optional: ".2f" and "%.2f" read alike.
    std::size_t at = text.starts_with('%') ? 1 : 0;
    while (at < text.size() && std::string_view("-+ 0#").find(text[at]) != std::string::npos) {
        format.flags += text[at++];
    }
    if (!readDigits(text, at, format.width)) {
        return std::nullopt;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        // A '.' followed by no digits gives precision 0, as printf reads "%.f".
        format.precision = 0;
        if (!readDigits(text, at, format.precision)) {
            return std::nullopt;
        }
    }
    // Length modifiers are dropped, not copied: formattedValue adds "ll" itself for integer
    // conversions.
    while (at < text.size() && std::string_view("hlLqjzt").find(text[at]) != std::string::npos) {
        ++at;  // the size of the C type the format was written for: the host prints at its own
    }
    // The conversion must be the final character, and the check also covers the text running out.
    // "4u" passes, while "4" and "4ux" give nothing.
    if (at + 1 != text.size() || std::string_view("diuxXofFeEgG").find(text[at]) == std::string_view::npos) {
        return std::nullopt;
    }
    format.conversion = text[at];
    return format;
}

// The device id shows as the identity lists (scan, status, diff) write it.
constexpr std::string_view deviceIdVariable = "device_id";
constexpr int deviceIdDigits = 6;

// Only spaces are removed, so zeros that the '0' flag pads with stay. Text made only of spaces
// gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The texts of the bits set in `value`, highest bit first.
std::string setBitsText(const VariableType& type, std::int64_t value, std::string_view language) {
    std::string texts;
    for (const auto& [mask, entry] : type.bitEnums) {
        // Entries without an object are skipped. A mask of several bits matches when any one of
        // its bits is set in the value.
        if ((value & mask) != 0 && entry) {
            const auto& described = static_cast<const BitEnumValue&>(*entry);
            // The entries run from the lowest bit up: each one found goes in front.
            texts = languageSection(described.description.value_or(""), language) + (texts.empty() ? "" : "; ") + texts;
        }
    }
    return texts;
}

}  // namespace

std::string formattedValue(const Variant& value, const std::string& displayFormat) {
    const auto number = value.number();
    const auto format = readFormat(displayFormat);
    // Texts, non-numbers, NaN, infinities and unreadable formats all show as valueText does, so
    // printf only ever gets a finite number.
    if (value.holds<std::string>() || !number || !std::isfinite(*number) || !format) {
        return valueText(value);
    }
    // Example: ".2f" becomes "%.2f" and prints 7.0123 as "7.01". "4u" becomes "%4lld", prints 12
    // as "  12", and trimming gives "12".
    std::string spec = "%" + format->flags;
    if (format->width) {
        spec += std::to_string(*format->width);
    }
    if (format->precision) {
        spec += "." + std::to_string(*format->precision);
    }
    // snprintf writes at most 127 characters plus the terminating NUL into this buffer.
    std::array<char, 128> text{};
    // The display formats are printf's own; `spec` is rebuilt from the parts readFormat accepted, each
    // conversion with the argument type it takes.
    // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg)
    if (format->isInteger()) {
        // The fraction is cut toward zero: 7.9 shown with "d" prints 7, and -7.9 prints -7.
        const auto whole = static_cast<long long>(std::trunc(*number));
        // 'u' and 'i' both print through "lld". 'x', 'X' and 'o' receive the value as unsigned
        // long long.
        const char conversion = format->conversion == 'u' || format->conversion == 'i' ? 'd' : format->conversion;
        spec += std::string("ll") + conversion;
        if (conversion == 'd') {
            std::snprintf(text.data(), text.size(), spec.c_str(), whole);
        } else {
            std::snprintf(text.data(), text.size(), spec.c_str(), static_cast<unsigned long long>(whole));
        }
    } else {
        spec += format->conversion;
        std::snprintf(text.data(), text.size(), spec.c_str(), *number);
    }
    // NOLINTEND(cppcoreguidelines-pro-type-vararg)
    return trimmed(text.data());  // a width in the format pads columns, not a line
}

std::string displayedValue(const Variable& described, const Variant& value) {
    const auto* type = dynamic_cast<const VariableType*>(described.type.get());
    // Only FLOAT and unsigned type codes use the display format. Any other type, or a variable
    // with no VariableType, shows as valueText.
    const bool numeric = type != nullptr && type->typeCode &&
                         (*type->typeCode == host::typeFloat || *type->typeCode == host::typeUnsigned);
    if (!numeric || !type->displayFormat) {
        return valueText(value);
    }
    return formattedValue(value, *type->displayFormat);
}

std::string entryText(const Variable& described, const Variant& value, std::string_view language) {
    const auto* type = dynamic_cast<const VariableType*>(described.type.get());
    const auto number = value.number();
    // Only integral numbers are looked up. The value is cast to int32 to compare it with the entry
    // keys.
    if (type == nullptr || !number || !value.isInteger()) {
        return {};
    }
    for (const auto& [entryValue, entry] : type->enums) {
        if (entryValue == static_cast<std::int32_t>(*number) && entry) {
            return languageSection(entry->get_Description(), language);
        }
    }
    return {};
}

std::string bitEntryText(const Variable& described, std::int32_t mask, std::string_view language) {
    const auto* type = dynamic_cast<const VariableType*>(described.type.get());
    if (type == nullptr) {
        return {};
    }
    for (const auto& [entryMask, entry] : type->bitEnums) {
        if (entryMask == mask && entry) {
            return languageSection(static_cast<const BitEnumValue&>(*entry).description.value_or(""), language);
        }
    }
    return {};
}

std::string entriesText(const VariableType& type, std::string_view language) {
    std::string text;
    for (const auto& [value, entry] : type.enums) {
        // Each entry is listed as "value (text)". An entry with no object lists as "value ()".
        text += (text.empty() ? "" : ", ") + std::to_string(value) + " (" +
                (entry ? languageSection(entry->get_Description(), language) : std::string()) + ")";
    }
    return text;
}

std::string ShownValue::text() const {
    // Example: value "7.01" with unit "pH" and no entry gives "7.01 pH"; value "1" with entry
    // "Unsymmetrical" gives "1 (Unsymmetrical)".
    return value + (unit.empty() ? "" : " " + unit) + (entry.empty() ? "" : " (" + entry + ")");
}

std::string ShownValue::words() const { return entry.empty() ? text() : entry; }

ValueFormatter::ValueFormatter(Session& session, std::string language)
    : session_(session), language_(std::move(language)), unitVariables_(refhost::unitVariables(session)) {}

ShownValue ValueFormatter::shown(const std::string& name, const Variant& value, Digits digits) const {
    // A secret is masked before its description is even looked up, and it gets no unit or entry.
    if (isSecret(name)) {
        return {.value = std::string(maskedValue)};
    }
    const auto described = session_.describeVariable(name);
    const auto* type = dynamic_cast<const VariableType*>(described->type.get());
    const auto number = value.number();
    ShownValue shown;
    // The device id shows as six hex digits whatever its type, when its value is integral.
    if (name == deviceIdVariable && number && value.isInteger()) {
        shown.value = hart::hexNumber(static_cast<std::uint32_t>(*number), deviceIdDigits);
    } else if (type != nullptr && type->typeCode == host::typeBitEnumerated && number && value.isInteger()) {
        shown.value =
            hart::hexNumber(static_cast<std::uint32_t>(*number), 2 * std::max<int>(1, type->size.value_or(1)));
        shown.entry = setBitsText(*type, static_cast<std::int64_t>(*number), language_);
    } else if (type != nullptr && type->typeCode == host::typeDate && value.holds<std::string>()) {
        shown.value = value.get<std::string>();  // quotes mark a text, and a date is none
    } else {
        // Digits::all keeps every digit through valueText. Otherwise the description's display
        // format applies.
        shown.value = digits == Digits::all ? valueText(value) : displayedValue(*described, value);
        shown.entry = entryText(*described, value, language_);
    }
    if (number && !std::isfinite(*number)) {
        // These texts replace any entry text already set, so a non-finite value never gets a unit.
        shown.entry = std::isnan(*number) ? "not a number: the device gave no value" : "infinite";
    } else if (shown.entry.empty()) {
        // A unit is added only when no entry text was set, so enumerated values show their entry
        // instead of a unit.
        shown.unit = unit(name);
    }
    return shown;
}

std::string ValueFormatter::label(const std::string& name) const {
    const auto& label = session_.variable(name).label;
    return label ? languageSection(*label, language_) : std::string();
}

std::string ValueFormatter::labelled(const std::string& name) const {
    const auto text = label(name);
    // A label equal to the name, or no label at all, gives the name alone rather than "name
    // (name)".
    return text.empty() || text == name ? name : text + " (" + name + ")";
}

std::string ValueFormatter::unit(const std::string& name) const {
    // When a unit relation names a unit variable, the unit is the entry text for that variable's
    // current session value. Otherwise the constant unit applies.
    if (const auto unit = unitVariables_.find(name); unit != unitVariables_.end()) {
        const auto& unitVariable = session_.variable(unit->second);
        return entryText(unitVariable, unitVariable.value, language_);
    }
    const auto& variable = session_.variable(name);
    return variable.constantUnit ? languageSection(*variable.constantUnit, language_) : std::string();
}

}  // namespace refhost
