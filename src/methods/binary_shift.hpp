// Bit helpers of the method runtime: logical shifts of an integer held in a
// Variant, and the NaN test. No body of this device calls them.
#pragma once

#include <cstdint>
#include <string>

#include "host/object.hpp"
#include "host/variant.hpp"

namespace methods {

// The error of a shift of a value that is no 8-, 16- or 32-bit integer.
class BinaryShiftError : public host::Failure {
public:
    static constexpr std::int32_t invalidArgument = -2147024809;  // 0x80070057

    explicit BinaryShiftError(std::string source);
    [[nodiscard]] static std::int32_t number() { return invalidArgument; }
    [[nodiscard]] const std::string& source() const { return source_; }
    [[nodiscard]] static std::string description() { return "wrong data type"; }

private:
    std::string source_;
};

// Shift the bit pattern of an 8-bit unsigned, 16-bit or 32-bit signed integer
// by `count` bits, logically; a negative count shifts the other way. The
// result has the value's type. A count of 0 returns any value unchanged.
host::Variant rightShift(const host::Variant& value, std::int32_t count);
host::Variant leftShift(const host::Variant& value, std::int32_t count);

// True when all eleven exponent bits are set: every NaN and both infinities.
bool isNaN(double value);

}  // namespace methods
