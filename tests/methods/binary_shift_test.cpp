/*
 * Checks the shift methods against fixed tables. Each row gives a shift function, a value, a
 * count, and either the result or the error the call must raise. Shifts work on the bit pattern of
 * the value's own integer width and are logical. A count of zero passes any value through
 * unchanged. A third test fixes which doubles the NaN check accepts.
 */
#include "methods/binary_shift.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using host::Variant;
using methods::leftShift;
using methods::rightShift;

// One table row. what labels a failing expectation so the row can be found among the others.
struct ShiftCase {
    const char* what;
    Variant (*shift)(const Variant&, std::int32_t);
    Variant value;
    std::int32_t count;
    Variant expected;
};

// Worked rows: 16-bit -1 is 0xFFFF, so >> 1 gives 0x7FFF = 32767. 8-bit 200 << 1 is 400, and
// dropping the bit above 255 leaves 144. A negative count becomes the other shift, so
// rightShift(3, -2) is 3 << 2 = 12. A count at or beyond the width, even the most negative one,
// clears every bit.
TEST(BinaryShift, ShiftsTheBitPatternOfTheValuesType) {
    const std::vector<ShiftCase> cases{
        {"16-bit -1 >> 1 is logical", rightShift, std::int16_t{-1}, 1, std::int16_t{32767}},
        {"16-bit 16384 << 1 reaches the sign bit", leftShift, std::int16_t{16384}, 1, std::int16_t{-32768}},
        {"8-bit 200 << 1 loses the top bit", leftShift, std::uint8_t{200}, 1, std::uint8_t{144}},
        {"8-bit 200 >> 3", rightShift, std::uint8_t{200}, 3, std::uint8_t{25}},
        {"32-bit << 32 is 0", leftShift, std::int32_t{1}, 32, std::int32_t{0}},
        {"32-bit >> 32 is 0", rightShift, std::int32_t{-1}, 32, std::int32_t{0}},
        {"32-bit -1 >> 31", rightShift, std::int32_t{-1}, 31, std::int32_t{1}},
        {"32-bit 1 << 31 is the sign bit", leftShift, std::int32_t{1}, 31, std::numeric_limits<std::int32_t>::min()},
        {"8-bit by its width", leftShift, std::uint8_t{255}, 8, std::uint8_t{0}},
        {"16-bit by more than its width", rightShift, std::int16_t{-1}, 40, std::int16_t{0}},
        {"negative count shifts left", rightShift, std::int16_t{3}, -2, std::int16_t{12}},
        {"negative count shifts right", leftShift, std::uint8_t{128}, -7, std::uint8_t{1}},
        {"most negative count is beyond the width", leftShift, std::int32_t{-1},
         std::numeric_limits<std::int32_t>::min(), std::int32_t{0}},
        {"count 0 keeps an integer", leftShift, std::int16_t{-5}, 0, std::int16_t{-5}},
        {"count 0 keeps a text", rightShift, Variant("abc"), 0, Variant("abc")},
        {"count 0 keeps a double", leftShift, 2.5, 0, 2.5},
        {"count 0 keeps empty", rightShift, Variant(), 0, Variant()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shift(c.value, c.count), c.expected) << c.what;
    }
}

struct WrongTypeCase {
    const char* what;
    Variant (*shift)(const Variant&, std::int32_t);
    Variant value;
    std::int32_t count;
    const char* source;
};

// Every value here is no integer and every count is non-zero. source is the method name the error
// must carry. For a negative count that is the opposite shift, since the call is passed on to it.
TEST(BinaryShift, OtherTypesRaiseWrongDataType) {
    const std::vector<WrongTypeCase> cases{
        {"text", rightShift, Variant("abc"), 1, "BinaryShift.RShift"},
        {"float", leftShift, 1.0F, 1, "BinaryShift.LShift"},
        {"double", rightShift, 1.0, 40, "BinaryShift.RShift"},
        {"empty", leftShift, Variant(), 1, "BinaryShift.LShift"},
        {"negative count goes through the other shift", rightShift, Variant("abc"), -1, "BinaryShift.LShift"},
    };
    for (const auto& c : cases) {
        try {
            (void)c.shift(c.value, c.count);
            // Reached only when the call returned instead of throwing.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const methods::BinaryShiftError& error) {
            // The same number is checked in decimal and as the signed reading of its hex bit
            // pattern, so the two spellings must agree.
            EXPECT_EQ(error.number(), -2147024809) << c.what;
            EXPECT_EQ(error.number(), static_cast<std::int32_t>(0x80070057U)) << c.what;
            EXPECT_EQ(error.source(), c.source) << c.what;
            EXPECT_EQ(error.description(), "wrong data type") << c.what;
            // what() joins the source and the description with a colon and a space.
            EXPECT_EQ(std::string(error.what()), std::string(c.source) + ": wrong data type") << c.what;
        }
    }
}

// Only the exponent is tested, so both infinities count as NaN. The largest finite value, the
// smallest subnormal, zero and an ordinary negative do not.
TEST(BinaryShift, NaNTestLooksAtTheExponentOnly) {
    EXPECT_TRUE(methods::isNaN(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(methods::isNaN(-std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(methods::isNaN(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(methods::isNaN(-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(methods::isNaN(std::numeric_limits<double>::max()));
    EXPECT_FALSE(methods::isNaN(std::numeric_limits<double>::denorm_min()));
    EXPECT_FALSE(methods::isNaN(0.0));
    EXPECT_FALSE(methods::isNaN(-1.5));
}

}  // namespace
