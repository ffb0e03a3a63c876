/*
 * Turns a Guid into its 16 stored bytes and into braced upper-case hex text.
 */
#include "platform/guid.hpp"

#include <cstddef>
#include <string_view>

namespace platform {

std::array<std::uint8_t, 16> Guid::bytes() const {
    std::array<std::uint8_t, 16> out{};
    // The first three fields are written least significant byte first: data2 0x1234 becomes bytes
    // 0x34, 0x12.
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
    }
    for (std::size_t i = 0; i < 2; ++i) {
        out[4 + i] = static_cast<std::uint8_t>(data2 >> (8 * i));
        out[6 + i] = static_cast<std::uint8_t>(data3 >> (8 * i));
    }
    // data4 is copied as is, in its own order.
    for (std::size_t i = 0; i < data4.size(); ++i) {
        out[8 + i] = data4[i];
    }
    return out;
}

std::string Guid::toString() const {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text = "{";
    // put writes `width` hex digits, from the most significant nibble down and zero-padded:
    // put(0x2A, 4) gives "002A".
    const auto put = [&](std::uint32_t value, int width) {
        for (int shift = 4 * (width - 1); shift >= 0; shift -= 4) {
            text += digits[(value >> shift) & 0xFU];
        }
    };
    put(data1, 8);
    text += '-';
    put(data2, 4);
    text += '-';
    put(data3, 4);
    text += '-';
    for (std::size_t i = 0; i < data4.size(); ++i) {
        // The dash after the second data4 byte splits data4 into the 4-digit group and the
        // 12-digit group.
        if (i == 2) {
            text += '-';
        }
        put(data4[i], 2);
    }
    return text + "}";
}

}  // namespace platform
