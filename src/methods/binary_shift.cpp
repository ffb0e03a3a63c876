/*
 * Shifts the bit pattern of an integer held in a Variant and tests a double's exponent bits. The
 * public shifts widen the count to 64 bits and hand it to shift, which turns a negative count into
 * the other direction, returns a zero count unchanged, and picks the integer type. shifted then
 * shifts the unsigned pattern.
 */
#include "methods/binary_shift.hpp"

#include <bit>
#include <limits>
#include <type_traits>

namespace methods {
namespace {

enum class Direction { left, right };

// The pattern of T shifted by a count in 1..width-1; vacated bits are 0.
template <class T>
T shifted(T value, std::int64_t count, Direction direction) {
    using Bits = std::make_unsigned_t<T>;
    constexpr auto width = std::numeric_limits<Bits>::digits;
    // A count at or past the width gives 0 here, so the shift below never reaches the operand's
    // width.
    if (count >= width) {
        return T{0};
    }
    // The unsigned pattern makes a right shift logical: int16 -1 is 0xFFFF, and shifting it right
    // by 4 gives 0x0FFF, which is 4095.
    const auto pattern = static_cast<Bits>(value);
    const auto by = static_cast<unsigned>(count);
    const auto result =
        direction == Direction::left ? static_cast<Bits>(pattern << by) : static_cast<Bits>(pattern >> by);
    return std::bit_cast<T>(result);
}

host::Variant shift(const host::Variant& value, std::int64_t count, Direction direction) {
    if (count < 0) {
        // Because the count is 64 bits wide, negating the lowest int32 count still fits.
        return shift(value, -count, direction == Direction::left ? Direction::right : Direction::left);
    }
    if (count == 0) {
        return value;
    }
    if (value.holds<std::uint8_t>()) {
        return shifted(value.get<std::uint8_t>(), count, direction);
    }
    if (value.holds<std::int16_t>()) {
        return shifted(value.get<std::int16_t>(), count, direction);
    }
    if (value.holds<std::int32_t>()) {
        return shifted(value.get<std::int32_t>(), count, direction);
    }
    throw BinaryShiftError(direction == Direction::left ? "BinaryShift.LShift" : "BinaryShift.RShift");
}

}  // namespace

BinaryShiftError::BinaryShiftError(std::string source)
    : host::Failure(source + ": wrong data type"), source_(std::move(source)) {}

host::Variant rightShift(const host::Variant& value, std::int32_t count) {
    return shift(value, count, Direction::right);
}
host::Variant leftShift(const host::Variant& value, std::int32_t count) { return shift(value, count, Direction::left); }

bool isNaN(double value) {
    constexpr std::uint64_t exponent = 0x7FF0000000000000;
    return (std::bit_cast<std::uint64_t>(value) & exponent) == exponent;
}

}  // namespace methods
