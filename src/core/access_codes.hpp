// The two access codes of the device: the unlock code that opens the
// configuration (a two-digit decimal number) and the lock code that
// `manu_alarm_enable_code` holds while the device is locked (a four-digit
// decimal number). They are settings: the defaults can be overridden by a
// deployment through the environment variables DD_UNLOCK_CODE and
// DD_LOCK_CODE. A malformed override is an error on every use and is never
// used. The codes are secrets: no message ever shows them.
#pragma once

#include <cstdint>

namespace core {

struct AccessCodes {
    std::int32_t unlock;
    std::int32_t lock;
};

inline constexpr AccessCodes defaultAccessCodes{37, 4711};

// The codes in force; throws std::runtime_error naming the setting when an override is malformed.
AccessCodes accessCodes();

// Parses one override: exactly `digits` decimal digits. Exposed for tests.
bool parseAccessCode(const char* text, int digits, std::int32_t& code);

}  // namespace core
