#include "fleet/fleet_events.hpp"

#include <array>
#include <charconv>
#include <cstdio>

namespace fleet {

std::string keyText(const DeviceKey& key) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04X:%06X", key.expandedDeviceType, key.deviceId);
    return text.data();
}

std::optional<DeviceKey> parseKey(std::string_view text) {
    const auto hexNumber = [](std::string_view digits, std::size_t width) -> std::optional<std::uint32_t> {
        std::uint32_t value = 0;
        const auto* end = digits.data() + digits.size();
        if (digits.size() != width || std::from_chars(digits.data(), end, value, 16).ptr != end) {
            return std::nullopt;
        }
        return value;
    };
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto type = hexNumber(text.substr(0, colon), 4);
    const auto id = hexNumber(text.substr(colon + 1), 6);
    if (!type || !id) {
        return std::nullopt;
    }
    return DeviceKey{static_cast<std::uint16_t>(*type), *id};
}

}  // namespace fleet
