/*
 * Converts command data between values and big-endian bytes. It handles fixed-width unsigned
 * integers, floats through their bit pattern, PACKED_ASCII with four 6-bit characters in three
 * bytes, space-padded ASCII, three-byte dates, and values under a bit mask. Every writer checks
 * the whole value before writing a byte and throws ValueError otherwise, so a refused value leaves
 * the field as it was. The readers take the bytes as they are, without checks.
 */
#include "hart/types.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>

#include "hart/numbers.hpp"

namespace hart {

void putUnsigned(std::span<std::uint8_t> field, std::int64_t value) {
    const auto max = unsignedMax(field.size());
    // The check is on the signed value, so -1 is refused instead of wrapping; width 2 takes 0 to
    // 65535.
    if (value < 0 || value > static_cast<std::int64_t>(max)) {
        throw ValueError(std::to_string(value) + " does not fit " + std::to_string(field.size()) + " byte" +
                         (field.size() == 1 ? "" : "s") + " (0 to " + std::to_string(max) + ")");
    }
    auto rest = static_cast<std::uint32_t>(value);
    // The last byte is the least significant.
    for (std::size_t at = field.size(); at-- > 0;) {
        field[at] = static_cast<std::uint8_t>(rest & 0xFF);
        rest >>= 8;
    }
}

std::uint32_t getUnsigned(ByteView field) {
    std::uint32_t value = 0;
    for (const auto byte : field) {
        // Each byte shifts the earlier ones up, so the first byte ends most significant; an empty
        // field gives 0.
        value = (value << 8) | byte;
    }
    return value;
}

// The float's bit pattern goes in as an unsigned integer; in a four-byte field every pattern fits.
void putFloat(std::span<std::uint8_t> field, float value) { putUnsigned(field, std::bit_cast<std::uint32_t>(value)); }

float getFloat(ByteView field) { return std::bit_cast<float>(getUnsigned(field)); }

bool packedAsciiCarries(char c) {
    // The cast to unsigned char keeps std::toupper's argument in range. After upper-casing, 'a'
    // counts as 'A', while '{' stays above 0x5F and is refused.
    const auto upper = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    return upper >= 0x20 && upper <= 0x5F;
}

namespace {

std::string quoted(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7F) {
        return std::string("'") + c + "'";
    }
    return "byte " + hexNumber(code, 2);
}

}  // namespace

std::string packedAsciiMisfit(std::string_view text) {
    const auto* const uncarried = std::find_if_not(text.begin(), text.end(), packedAsciiCarries);
    if (uncarried == text.end()) {
        return {};
    }
    return "character " + quoted(*uncarried) + " cannot be carried in PACKED_ASCII";
}

std::string asciiMisfit(std::string_view text) {
    const auto* const unprintable = std::find_if(text.begin(), text.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code < 0x20 || code > 0x7E;
    });
    return unprintable == text.end() ? std::string()
                                     : "character " + quoted(*unprintable) + " cannot be carried in ASCII";
}

void putPackedAscii(std::span<std::uint8_t> field, std::string_view text) {
    if (field.size() % 3 != 0) {
        throw ValueError("a PACKED_ASCII field takes a multiple of 3 bytes, not " + std::to_string(field.size()));
    }
    const auto capacity = packedCharacters(field.size());
    if (text.size() > capacity) {
        throw ValueError(std::to_string(text.size()) + " characters, the field holds " + std::to_string(capacity));
    }
    if (const auto misfit = packedAsciiMisfit(text); !misfit.empty()) {
        throw ValueError(misfit);
    }
    // Nothing is written until the width, length and character checks have all passed.
    for (std::size_t group = 0; group < field.size() / 3; ++group) {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto at = group * 4 + i;
            // Each group takes four characters, with spaces past the text's end, keeping the low
            // six bits of each. "AB" gives 0x01, 0x02, 0x20, 0x20, packed as 0x042820 into bytes
            // 04 28 20.
            const auto c = at < text.size() ? std::toupper(static_cast<unsigned char>(text[at])) : ' ';
            bits = (bits << 6) | (static_cast<std::uint32_t>(c) & 0x3F);
        }
        putUnsigned(field.subspan(group * 3, 3), bits);
    }
}

std::string getPackedAscii(ByteView field) {
    std::string text;
    text.reserve(packedCharacters(field.size()));
    // Only whole groups of three are read; one or two trailing bytes are left out.
    for (std::size_t group = 0; group + 3 <= field.size(); group += 3) {
        const auto bits = getUnsigned(field.subspan(group, 3));
        for (int shift = 18; shift >= 0; shift -= 6) {
            auto c = static_cast<unsigned char>((bits >> shift) & 0x3F);
            // Undoes the packing over ' ' to '_'. Codes 0x20 to 0x3F kept bit 5 and come back
            // unchanged; the others lost bit 6 and get it back, so 0x01 reads 'A'.
            if ((c & 0x20) == 0) {
                c |= 0x40;
            }
            text += static_cast<char>(c);
        }
    }
    return text;
}

void putAscii(std::span<std::uint8_t> field, std::string_view text) {
    if (text.size() > field.size()) {
        throw ValueError(std::to_string(text.size()) + " characters, the field holds " + std::to_string(field.size()));
    }
    if (const auto misfit = asciiMisfit(text); !misfit.empty()) {
        throw ValueError(misfit);
    }
    for (std::size_t i = 0; i < field.size(); ++i) {
        field[i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    }
}

std::string getAscii(ByteView field) { return {field.begin(), field.end()}; }

namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int month, int year) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

}  // namespace

bool isCarriedDate(const Date& date) {
    // The month tests come before the day test, so daysInMonth, which indexes its table by month,
    // only sees 1 to 12. 2155 is 1900 + 255, the most a byte holds.
    return date.year >= 1900 && date.year <= 1900 + 255 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= daysInMonth(date.month, date.year);
}

void putDate(std::span<std::uint8_t> field, const Date& date) {
    if (!isCarriedDate(date)) {
        throw ValueError(formatDate(date) + " is no calendar day from 1900-01-01 to 2155-12-31");
    }
    // One byte each, with the year less 1900, so year 2000 is stored as 100.
    field[0] = static_cast<std::uint8_t>(date.day);
    field[1] = static_cast<std::uint8_t>(date.month);
    field[2] = static_cast<std::uint8_t>(date.year - 1900);
}

Date getDate(ByteView field) { return {field[0], field[1], 1900 + field[2]}; }

std::string formatDate(const Date& date) {
    const auto digits = [](int value, std::size_t width) {
        auto text = std::to_string(value);
        // width - min(width, size) pads a short number with zeros and leaves a long one whole
        // instead of going below zero: 987 gives "0987".
        return std::string(width - std::min(width, text.size()), '0') + text;
    };
    return digits(date.year, 4) + "-" + digits(date.month, 2) + "-" + digits(date.day, 2);
}

Date parseDate(std::string_view text) {
    const auto fail = [&] { return ValueError("\"" + std::string(text) + "\" is no date of the form YYYY-MM-DD"); };
    // Only the shape is checked here; whether the day exists is left to isCarriedDate, so day 30
    // of month 2 parses.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        throw fail();
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        const auto value = wholeNumber<int>(text.substr(at, length));
        if (!value) {
            throw fail();
        }
        return *value;
    };
    // Date's members go day, month, year, so the parts are read from offsets 8, 5 and 0.
    return {number(8, 2), number(5, 2), number(0, 4)};
}

// A zero mask gives shift 0 rather than countr_zero's 32; mask 0x30 gives 4.
int maskShift(std::uint32_t mask) { return mask == 0 ? 0 : std::countr_zero(mask); }

std::uint32_t insertMasked(std::uint32_t word, std::uint32_t mask, std::int64_t value) {
    const auto shift = maskShift(mask);
    // The second test refuses a value that lands on a gap in the mask. With mask 0x05, value 2
    // passes the range 0 to 5 but falls on bit 1, outside the mask. The shift is done in 64 bits
    // so that no bit is lost before the test.
    const auto fits = value >= 0 && value <= static_cast<std::int64_t>(mask >> shift) &&
                      ((static_cast<std::uint64_t>(value) << shift) & ~std::uint64_t{mask}) == 0;
    if (!fits) {
        throw ValueError(std::to_string(value) + " does not fit the bits of mask " + hexNumber(mask, 1) + " (0 to " +
                         std::to_string(mask >> shift) + ")");
    }
    // Word 0xFF, mask 0x30 and value 2 give 0xCF | 0x20 = 0xEF.
    return (word & ~mask) | (static_cast<std::uint32_t>(value) << shift);
}

// Word 0xA5 with mask 0x30 gives 0x20 >> 4 = 2.
std::uint32_t extractMasked(std::uint32_t word, std::uint32_t mask) { return (word & mask) >> maskShift(mask); }

}  // namespace hart
