// The two access codes of the device: the unlock code that opens the
// configuration (a two-digit decimal number) and the lock code that
// `manu_alarm_enable_code` holds while the device is locked (a four-digit
// decimal number). They are settings: the defaults can be overridden by a
// deployment through the environment variables DD_UNLOCK_CODE and
// DD_LOCK_CODE. A malformed override is an error on every use and is never
// used. The codes are secrets: no message ever shows them.
//
// The secret variables are the access code and every variable that holds a
// copy of it. Wherever a value leaves the host (a screen, a report, JSON, a
// trace, a method-run record) a secret's value shows as maskedValue, a fixed
// string that tells nothing about the code, not even its length; a dataset
// never stores one.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace core {

struct AccessCodes {
    std::int32_t unlock;
    std::int32_t lock;
};

inline constexpr AccessCodes defaultAccessCodes{37, 4711};

// The variable that holds the device's access code.
inline constexpr std::string_view accessCodeVariable = "manu_alarm_enable_code";

inline constexpr std::array<std::string_view, 3> secretVariables{
    accessCodeVariable,
    "manu_alarm_enable_code_backup",     // where the methods keep the code while the device is open
    "manu_alarm_enable_code_for_check",  // the code as transaction 394 reads and writes it
};

constexpr bool isSecret(std::string_view name) {
    return std::find(secretVariables.begin(), secretVariables.end(), name) != secretVariables.end();
}

inline constexpr std::string_view maskedValue = "****";

// The codes in force; throws std::runtime_error naming the setting when an override is malformed.
AccessCodes accessCodes();

// Parses one override: exactly `digits` decimal digits. Exposed for tests.
bool parseAccessCode(const char* text, int digits, std::int32_t& code);

}  // namespace core
