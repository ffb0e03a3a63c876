#include "hart/numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// The whole text is the number: nothing before it, nothing after it, and within the type's range.
TEST(WholeNumber, TheTextIsTheNumberAndNothingElse) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"5020", 5020},
        {"-7", -7},
        {"9223372036854775807", INT64_MAX},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"+1", std::nullopt},
        {"12x", std::nullopt},
        {"1.0", std::nullopt},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(hart::wholeNumber<std::int64_t>(text), expected) << '"' << text << '"';
    }
}

TEST(WholeNumber, TheTypeDecidesSignAndRange) {
    EXPECT_EQ(hart::wholeNumber<unsigned>("-1"), std::nullopt);
    EXPECT_EQ(hart::wholeNumber<unsigned>("4294967295"), 4294967295U);
    EXPECT_EQ(hart::wholeNumber<unsigned>("4294967296"), std::nullopt);
    EXPECT_EQ(hart::wholeNumber<double>("1.5e3"), 1500.0);
    EXPECT_EQ(hart::wholeNumber<double>("1.5e3 "), std::nullopt);
    EXPECT_EQ(hart::wholeNumber<double>("1e400"), std::nullopt);
    // A part of a longer text, as dates are read, ends where the part ends.
    EXPECT_EQ(hart::wholeNumber<int>(std::string_view("2026-12-13").substr(5, 2)), 12);
}

}  // namespace
