/*
 * Converts between byte buffers and hexadecimal text. toHex, hexDigits and hexNumber write
 * upper-case digits. fromHex reads digits of either case in pairs and skips separators only
 * between pairs.
 */
#include "hart/bytes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace hart {

std::string toHex(ByteView bytes, std::string_view separator) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Room is reserved for two digits and one separator per byte, which is one separator more than
    // the text needs.
    text.reserve(bytes.size() * (2 + separator.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string hexDigits(std::uint32_t value, int width) {
    std::array<char, 8> digits{};
    // Eight characters hold any 32-bit value in base 16, so to_chars cannot run out of room; its
    // lower-case digits are raised on the next line.
    auto* const end = std::to_chars(digits.begin(), digits.end(), value, 16).ptr;
    std::string text(digits.begin(), end);
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    // Padding is added on the left only, and a wider value keeps all its digits; for example
    // 0x1234 at width 2 gives "1234".
    if (std::cmp_less(text.size(), width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

std::string hexNumber(std::uint32_t value, int width) { return "0x" + hexDigits(value, width); }

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':'; }

}  // namespace

Bytes fromHex(std::string_view text) {
    Bytes bytes;
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A separator is skipped only while no half byte is pending: "AB CD" gives two bytes, but
        // "A B" throws at the space, position 2.
        if (isSeparator(c) && high < 0) {
            continue;
        }
        const int value = digitValue(c);
        if (value < 0) {
            throw std::invalid_argument("'" + std::string(1, c) + "' at position " + std::to_string(i + 1) +
                                        " is no hexadecimal digit");
        }
        if (high < 0) {
            high = value;
        } else {
            // For example, "3f" gives 3*16+15 = 63.
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) {
        throw std::invalid_argument("odd number of hexadecimal digits: the last byte has only one");
    }
    return bytes;
}

}  // namespace hart
