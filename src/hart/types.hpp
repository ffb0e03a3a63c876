// The data types of HART command data: unsigned integers of 1 to 4 bytes,
// FLOAT, PACKED_ASCII, ASCII, DATE and fields that share bytes under a mask.
//
// Every function works on a span of exactly the field's width and reads and
// writes big-endian. Writers refuse a value the field cannot carry with
// ValueError, whose text gives the reason without the field's name (the
// caller knows the name); nothing is truncated or wrapped.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hart/bytes.hpp"

namespace hart {

class ValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// ---- integers (INTEGER widths of UNSIGNED, ENUMERATED, BIT_ENUMERATED, INDEX)

// The largest value `width` bytes hold (width 1 to 4).
constexpr std::uint32_t unsignedMax(std::size_t width) {
    return width >= 4 ? 0xFFFFFFFFU : (std::uint32_t{1} << (8 * width)) - 1;
}
void putUnsigned(std::span<std::uint8_t> field, std::int64_t value);
std::uint32_t getUnsigned(ByteView field);

// ---- FLOAT: IEEE 754 single precision

// The "not a number" a device sends for a value it does not have.
inline constexpr std::uint32_t deviceNotANumber = 0x7FA00000;

void putFloat(std::span<std::uint8_t> field, float value);
float getFloat(ByteView field);

// ---- PACKED_ASCII: four 6-bit characters in three bytes

// Bytes that hold `characters` characters: whole groups of three.
constexpr std::size_t packedWidth(std::size_t characters) { return (characters + 3) / 4 * 3; }
// Characters that `width` bytes hold.
constexpr std::size_t packedCharacters(std::size_t width) { return width / 3 * 4; }
// True for the characters the code carries: ' ' to '_' and the lower-case letters (sent upper-cased).
bool packedAsciiCarries(char c);
// Why the code cannot carry `text`, naming its first character the code lacks; empty when it can.
std::string packedAsciiMisfit(std::string_view text);
// Packs `text` upper-cased, padded with spaces; the field's width must be a multiple of 3.
void putPackedAscii(std::span<std::uint8_t> field, std::string_view text);
// Every character of the field, padding included.
std::string getPackedAscii(ByteView field);

// ---- ASCII: one printable character per byte, padded with spaces

// Why `text` holds a character that is not printable ASCII; empty when it holds none.
std::string asciiMisfit(std::string_view text);
void putAscii(std::span<std::uint8_t> field, std::string_view text);
std::string getAscii(ByteView field);

// ---- DATE: day, month, year - 1900

struct Date {
    int day = 1;
    int month = 1;
    int year = 1900;
    friend bool operator==(const Date&, const Date&) = default;
};
// A calendar day that the three bytes can carry (1900-01-01 to 2155-12-31).
bool isCarriedDate(const Date& date);
void putDate(std::span<std::uint8_t> field, const Date& date);
// The three bytes as they are, also when they are no calendar day (a device may send zeros).
Date getDate(ByteView field);
// "YYYY-MM-DD".
std::string formatDate(const Date& date);
// Reads "YYYY-MM-DD"; throws ValueError when the text is not of that form.
Date parseDate(std::string_view text);

// ---- fields that share bytes

// The number of places a value is shifted: the position of the mask's lowest set bit.
int maskShift(std::uint32_t mask);
// `word` with the bits of `mask` replaced by `value`; throws ValueError when value needs more bits than the mask has.
std::uint32_t insertMasked(std::uint32_t word, std::uint32_t mask, std::int64_t value);
std::uint32_t extractMasked(std::uint32_t word, std::uint32_t mask);

}  // namespace hart
