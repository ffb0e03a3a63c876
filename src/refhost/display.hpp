// What a user sees of a variable: texts in the chosen language and values in
// the variable's display format.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "access/access_codes.hpp"
#include "refhost/objects.hpp"
#include "refhost/session.hpp"

namespace refhost {

// A number in a display format as the description writes them (".2f", "4u",
// "%G", "%.3e"), without the padding a width adds; texts quoted; a format the
// host cannot read shows the value as valueText does.
std::string formattedValue(const Variant& value, const std::string& displayFormat);

// The value in the described variable's display format (a FLOAT or an unsigned integer).
std::string displayedValue(const Variable& described, const Variant& value);

// The secret variables (access/access_codes.hpp): wherever a value is shown, theirs shows as maskedValue.
using core::isSecret;
using core::maskedValue;

// The entry text of an enumerated value in the language; empty when the variable has no entry for it.
std::string entryText(const Variable& described, const Variant& value, std::string_view language);

// The text of one bit of a bit-enumerated variable in the language; empty when the variable has no entry for it.
std::string bitEntryText(const Variable& described, std::int32_t mask, std::string_view language);

// The entries of an enumerated type as a message lists them: "0 (Symmetrical), 1 (Unsymmetrical)".
std::string entriesText(const VariableType& type, std::string_view language);

// A variable's value as every command shows it to a person.
struct ShownValue {
    std::string value;  // in the display format, unpadded; a text quoted; the device id in hex; masked for a secret
    std::string unit;   // in the language; empty for none
    std::string entry;  // the entry's text, or the texts of the bits set; empty for none

    // "7.01 pH", "1 (Unsymmetrical)", "0x0A13EC".
    [[nodiscard]] std::string text() const;
    // The entry's text alone where there is one, else as text(): "Unsymmetrical", "7.01 pH".
    [[nodiscard]] std::string words() const;
};

// How many digits a number shows: those of the display format, or every digit the value holds.
enum class Digits { displayed, all };

// Shows the values, labels and units of a session's variables in one
// language, one format for every command: the description's display format,
// the unit the unit variable holds in the session (or the constant unit) and
// the entry text. Machine outputs (JSON, CSV) keep every digit instead.
class ValueFormatter {
public:
    ValueFormatter(Session& session, std::string language);

    // `value` as the variable `name` shows it under the session's current values.
    [[nodiscard]] ShownValue shown(const std::string& name, const Variant& value,
                                   Digits digits = Digits::displayed) const;
    // The variable's label in the language; empty for none.
    [[nodiscard]] std::string label(const std::string& name) const;
    // "Label (name)", or the name alone when the variable has no label.
    [[nodiscard]] std::string labelled(const std::string& name) const;
    // The unit in the language: the entry the unit variable holds, or the constant unit; empty for none.
    [[nodiscard]] std::string unit(const std::string& name) const;
    [[nodiscard]] const std::string& language() const { return language_; }
    // variable -> the variable that holds its unit, by the unit relations
    [[nodiscard]] const std::map<std::string, std::string>& unitVariables() const { return unitVariables_; }

private:
    Session& session_;
    std::string language_;
    std::map<std::string, std::string> unitVariables_;  // variable -> the variable that holds its unit
};

}  // namespace refhost
