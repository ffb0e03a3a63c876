/*
 * Tests the HART field codecs, which read and write values at fixed widths in a byte field. The
 * types covered are PACKED_ASCII text, big-endian unsigned integers, 4-byte floats, 3-byte dates,
 * bit-masked sub-fields and plain ASCII. Writers check the value against the field first and throw
 * `hart::ValueError` with a message naming the problem. `fromHex` and `toHex` turn the expected
 * bytes into text, so the tests compare readable hex.
 */
#include "hart/types.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using hart::Bytes;
using hart::fromHex;
using hart::toHex;

// Returns a zeroed field of the given width after packing the text into it, so tests can compare
// the packed bytes or read them back.
Bytes packed(std::string_view text, std::size_t width) {
    Bytes field(width);
    hart::putPackedAscii(field, text);
    return field;
}

TEST(PackedAscii, PublicVectors) {
    // PACKED_ASCII puts 4 characters in 3 bytes. The carried set runs from 0x20 to 0x5F, which is
    // 64 characters, so each one takes 6 bits.
    EXPECT_EQ(toHex(packed("HART", 3)), "20 14 94");
    EXPECT_EQ(toHex(packed("    ", 3)), "82 08 20");
    EXPECT_EQ(hart::getPackedAscii(fromHex("20 14 94")), "HART");
    EXPECT_EQ(hart::getPackedAscii(fromHex("82 08 20")), "    ");
    // Lower case is sent upper-cased, and a short text is padded with spaces.
    EXPECT_EQ(toHex(packed("hart", 3)), "20 14 94");
    // A 6-byte field holds 8 characters, so "PH-1" comes back with four padding spaces.
    EXPECT_EQ(hart::getPackedAscii(packed("PH-1", 6)), "PH-1    ");
}

TEST(PackedAscii, EveryCarriedCharacterRoundTripsInEveryPosition) {
    // Every carried character is checked at each of the four positions in a 3-byte group. This
    // way, each bit offset of the 6-bit code inside the group is covered.
    for (int code = 0x20; code <= 0x5F; ++code) {
        const char c = static_cast<char>(code);
        for (std::size_t position = 0; position < 4; ++position) {
            std::string text(4, ' ');
            text[position] = c;
            EXPECT_EQ(hart::getPackedAscii(packed(text, 3)), text) << "character " << code << " at " << position;
        }
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        // Lower-case letters are accepted but read back upper-case, so a round trip of 'a'..'z'
        // does not return the input.
        EXPECT_EQ(hart::getPackedAscii(packed(std::string(1, c), 3))[0], c - 'a' + 'A');
    }
}

TEST(PackedAscii, RefusesWhatItCannotCarry) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string message;
    };
    const Case cases[] = {
        {"ABCDEFGHI", 6, "9 characters, the field holds 8"},
        {"A~", 3, "character '~' cannot be carried in PACKED_ASCII"},
        {"A`", 3, "character '`' cannot be carried in PACKED_ASCII"},
        {"A{", 3, "character '{' cannot be carried in PACKED_ASCII"},
        {"A\t", 3, "character byte 0x09 cannot be carried in PACKED_ASCII"},
        {"\xC3\xA9", 3, "character byte 0xC3 cannot be carried in PACKED_ASCII"},
        {"AB", 4, "a PACKED_ASCII field takes a multiple of 3 bytes, not 4"},
    };
    for (const auto& c : cases) {
        Bytes field(c.width, 0xAA);
        try {
            hart::putPackedAscii(field, c.text);
            ADD_FAILURE() << c.text << " was packed";
        } catch (const hart::ValueError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    // packedWidth gives the bytes needed for a character count: 3 bytes per started group of 4
    // characters.
    EXPECT_EQ(hart::packedWidth(8), 6u);
    EXPECT_EQ(hart::packedWidth(11), 9u);  // a length that is no multiple of 4 takes the next whole group
    EXPECT_EQ(hart::packedWidth(32), 24u);
}

TEST(Float, SpecialValuesKeepTheirBits) {
    const std::uint32_t patterns[] = {
        0x00000000, 0x80000000,  // zeros
        0x3F800000, 0x41480000,  // 1, 12.5
        0x7F800000, 0xFF800000,  // infinities
        0x7FA00000, 0x7FC00000,  // the device's NaN and the quiet NaN
        0x00000001, 0x807FFFFF,  // smallest and largest negative denormal
        0x7F7FFFFF,              // largest finite
    };
    for (const auto bits : patterns) {
        Bytes wire(4);
        // The pattern is written as an unsigned integer, then read as a float and written back as
        // one. The bytes must come back unchanged, so the sign of zero, denormals and the NaN
        // payloads must all survive the float path.
        hart::putUnsigned(wire, bits);
        const float value = hart::getFloat(wire);
        Bytes again(4);
        hart::putFloat(again, value);
        EXPECT_EQ(again, wire) << toHex(wire);
    }
    // 7F A0 00 00 must read as NaN while keeping the bits checked above.
    EXPECT_TRUE(std::isnan(hart::getFloat(fromHex("7F A0 00 00"))));
    EXPECT_EQ(hart::getFloat(fromHex("7F 80 00 00")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(hart::getFloat(fromHex("00 00 00 01")), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(hart::getFloat(fromHex("41 48 00 00")), 12.5f);
}

TEST(Unsigned, WidthsAndLimits) {
    struct Case {
        std::int64_t value;
        std::size_t width;
        const char* wire;  // nullptr: refused
        const char* message;
    };
    const Case cases[] = {
        {0, 1, "00", nullptr},
        {255, 1, "FF", nullptr},
        {256, 1, nullptr, "256 does not fit 1 byte (0 to 255)"},
        {-1, 1, nullptr, "-1 does not fit 1 byte (0 to 255)"},
        {0x1234, 2, "12 34", nullptr},
        {65536, 2, nullptr, "65536 does not fit 2 bytes (0 to 65535)"},
        {0x0A13EC, 3, "0A 13 EC", nullptr},
        {0x1000000, 3, nullptr, "16777216 does not fit 3 bytes (0 to 16777215)"},
        {0xFFFFFFFF, 4, "FF FF FF FF", nullptr},
        {0x100000000, 4, nullptr, "4294967296 does not fit 4 bytes (0 to 4294967295)"},
    };
    for (const auto& c : cases) {
        // The field starts filled with 0xAA, so a refused write can be shown to leave it
        // untouched.
        Bytes field(c.width, 0xAA);
        if (c.wire != nullptr) {
            hart::putUnsigned(field, c.value);
            EXPECT_EQ(toHex(field), c.wire);
            // getUnsigned returns 32 bits, so the check compares against the value cut to uint32.
            EXPECT_EQ(hart::getUnsigned(field), static_cast<std::uint32_t>(c.value));
        } else {
            try {
                hart::putUnsigned(field, c.value);
                ADD_FAILURE() << c.value << " was written";
            } catch (const hart::ValueError& error) {
                EXPECT_EQ(error.what(), std::string(c.message));
            }
            // The value is checked against the range before any byte is written.
            EXPECT_EQ(field, Bytes(c.width, 0xAA)) << "a refused value writes nothing";
        }
    }
}

TEST(Date, EdgeDays) {
    struct Case {
        const char* text;
        const char* wire;  // nullptr: no date the field carries
    };
    // The wire is day, month, year - 1900, so years 1900 to 2155 fit (2155 - 1900 = 255 = 0xFF).
    // 2000 and 2024 are leap years; 1900 and 2100 are not.
    const Case cases[] = {
        {"1900-01-01", "01 01 00"}, {"2155-12-31", "1F 0C FF"}, {"2000-02-29", "1D 02 64"}, {"2024-02-29", "1D 02 7C"},
        {"2026-12-01", "01 0C 7E"}, {"1900-02-29", nullptr},    {"2100-02-29", nullptr},    {"2023-04-31", nullptr},
        {"1899-12-31", nullptr},    {"2156-01-01", nullptr},    {"2026-00-10", nullptr},    {"2026-13-01", nullptr},
        {"2026-01-00", nullptr},
    };
    for (const auto& c : cases) {
        const auto date = hart::parseDate(c.text);
        // Parsing accepts any well-formed text, even one that is not a calendar day. The calendar
        // check happens only in putDate, which is why the nullptr cases still format back to their
        // text.
        EXPECT_EQ(hart::formatDate(date), c.text);
        Bytes field(3);
        if (c.wire != nullptr) {
            hart::putDate(field, date);
            EXPECT_EQ(toHex(field), c.wire) << c.text;
            EXPECT_EQ(hart::getDate(field), date);
        } else {
            EXPECT_THROW(hart::putDate(field, date), hart::ValueError) << c.text;
        }
    }
    // A device may send bytes that are no calendar day; they read as they are.
    EXPECT_EQ(hart::formatDate(hart::getDate(fromHex("00 00 00"))), "1900-00-00");
    // parseDate needs a four-digit year and two-digit month and day, separated by '-'; anything
    // else is refused.
    for (const char* malformed : {"2026-1-01", "26-01-01", "2026/01/01", "2026-01-0x", ""}) {
        EXPECT_THROW(hart::parseDate(malformed), hart::ValueError) << malformed;
    }
}

TEST(Masks, FieldsShareAByte) {
    // Hardware revision (upper five bits) and physical signaling code (lower three) of command 0.
    std::uint32_t byte = 0;
    // The value is shifted to the mask's lowest set bit: 5 under 0xF8 becomes 0x28. Adding 1 under
    // 0x07 then gives 0x29.
    byte = hart::insertMasked(byte, 0xF8, 5);
    byte = hart::insertMasked(byte, 0x07, 1);
    EXPECT_EQ(byte, 0x29u);
    EXPECT_EQ(hart::extractMasked(0x29, 0xF8), 5u);
    EXPECT_EQ(hart::extractMasked(0x29, 0x07), 1u);
    // 0xFF under 0xF8 is five set bits, so it reads as 31.
    EXPECT_EQ(hart::extractMasked(0xFF, 0xF8), 31u);
    EXPECT_EQ(hart::insertMasked(0xFF, 0x07, 0), 0xF8u) << "only the mask's bits change";
    try {
        hart::insertMasked(0, 0xF8, 32);
        ADD_FAILURE() << "32 fits five bits";
    } catch (const hart::ValueError& error) {
        EXPECT_STREQ(error.what(), "32 does not fit the bits of mask 0xF8 (0 to 31)");
    }
    EXPECT_THROW(hart::insertMasked(0, 0x07, -1), hart::ValueError);
    // 0x05 has a gap at bit 1. The value 2 would land on that bit, so it is refused, even though 2
    // is less than the mask.
    EXPECT_THROW(hart::insertMasked(0, 0x05, 2), hart::ValueError) << "a bit outside a gapped mask";
}

TEST(Ascii, PadsWithSpacesAndRefusesWhatItCannotCarry) {
    Bytes field(6);
    hart::putAscii(field, "pH 7");
    // getAscii returns the whole field, including the padding spaces; case is kept, unlike
    // PACKED_ASCII.
    EXPECT_EQ(hart::getAscii(field), "pH 7  ");
    EXPECT_THROW(hart::putAscii(field, "1234567"), hart::ValueError);
    // A control character such as a newline is refused, like text longer than the field.
    EXPECT_THROW(hart::putAscii(field, "a\nb"), hart::ValueError);
}

TEST(Hex, ReadsPairsAndNamesTheBadCharacter) {
    // Spaces, colons and newlines may separate pairs of digits.
    EXPECT_EQ(fromHex("02 80:00\n0082"), (Bytes{0x02, 0x80, 0x00, 0x00, 0x82}));
    try {
        fromHex("02 8G");
        ADD_FAILURE();
    } catch (const std::invalid_argument& error) {
        // Position 5 is one-based: 'G' is the fifth character of "02 8G".
        EXPECT_STREQ(error.what(), "'G' at position 5 is no hexadecimal digit");
    }
    EXPECT_THROW(fromHex("028"), std::invalid_argument);
    // Both digits of a byte must be adjacent; an odd digit count ("028") is refused too.
    EXPECT_THROW(fromHex("0 2"), std::invalid_argument) << "a separator splits a pair";
}

}  // namespace
