/*
 * Reads the device's unlock and lock codes from DD_UNLOCK_CODE and DD_LOCK_CODE, with the built-in
 * defaults when a variable is unset; accessCodes reads the environment again on each call, and
 * parseAccessCode checks each override's form.
 */
#include "access/access_codes.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {
namespace {

// An unset variable yields the fallback, but a set one that fails to parse throws instead; the
// message names the setting and the digit count, never the text given.
std::int32_t codeFromEnvironment(const char* setting, int digits, std::int32_t fallback) {
    const char* text = std::getenv(setting);
    if (text == nullptr) {
        return fallback;
    }
    std::int32_t code = 0;
    if (!parseAccessCode(text, digits, code)) {
        throw std::runtime_error(std::string("setting ") + setting + " must be a " + std::to_string(digits) +
                                 "-digit decimal number");
    }
    return code;
}

}  // namespace

// Leading zeros count toward the length: with two digits, "07" gives 7 while "7" and "007" are
// refused.
bool parseAccessCode(const char* text, int digits, std::int32_t& code) {
    if (text == nullptr) {
        return false;
    }
    const std::string_view number(text);
    if (number.size() != static_cast<std::size_t>(digits)) {
        return false;
    }
    std::int32_t value = 0;
    for (const char digit : number) {
        if (digit < '0' || digit > '9') {
            return false;
        }
        value = value * 10 + (digit - '0');
    }
    code = value;
    return true;
}

AccessCodes accessCodes() {
    return {codeFromEnvironment("DD_UNLOCK_CODE", 2, defaultAccessCodes.unlock),
            codeFromEnvironment("DD_LOCK_CODE", 4, defaultAccessCodes.lock)};
}

}  // namespace core
