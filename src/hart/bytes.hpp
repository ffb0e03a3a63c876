// Byte buffers of the protocol library and their hexadecimal text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hart {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Two upper-case digits per byte, separated by `separator` (none when empty).
std::string toHex(ByteView bytes, std::string_view separator = " ");

// `value` in upper-case hexadecimal digits, at least `width` of them.
std::string hexDigits(std::uint32_t value, int width);
// The same with "0x" before it, as numbers are shown to users.
std::string hexNumber(std::uint32_t value, int width);

// Reads hexadecimal digits in pairs; spaces, tabs, newlines and colons between
// pairs are allowed. Throws std::invalid_argument naming the first character
// that is no digit, or an odd number of digits.
Bytes fromHex(std::string_view text);

}  // namespace hart
