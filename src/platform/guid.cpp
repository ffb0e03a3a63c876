#include "platform/guid.hpp"

#include <cstdio>

namespace platform {

std::array<std::uint8_t, 16> Guid::bytes() const {
    std::array<std::uint8_t, 16> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
    }
    for (std::size_t i = 0; i < 2; ++i) {
        out[4 + i] = static_cast<std::uint8_t>(data2 >> (8 * i));
        out[6 + i] = static_cast<std::uint8_t>(data3 >> (8 * i));
    }
    for (std::size_t i = 0; i < data4.size(); ++i) {
        out[8 + i] = data4[i];
    }
    return out;
}

std::string Guid::toString() const {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return text;
}

}  // namespace platform
