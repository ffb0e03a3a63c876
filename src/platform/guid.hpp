// 128-bit identifiers of libraries, classes and interfaces.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;

    // The 16 bytes in the registry's storage order (first three fields little-endian).
    [[nodiscard]] std::array<std::uint8_t, 16> bytes() const;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    [[nodiscard]] std::string toString() const;
};

}  // namespace platform
