/*
 * Converts a DeviceKey to its text form and back. parseKey splits at the first colon and accepts
 * only exactly four hex digits before it and six after.
 */
#include "fleet/fleet_events.hpp"

#include <cctype>

#include "hart/bytes.hpp"

namespace fleet {

namespace {

// Exactly `width` hexadecimal digits, or nothing.
std::optional<std::uint32_t> fixedHexNumber(std::string_view digits, std::size_t width) {
    if (digits.size() != width) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char digit : digits) {
        if (std::isxdigit(static_cast<unsigned char>(digit)) == 0) {
            return std::nullopt;
        }
        const auto lower = std::tolower(static_cast<unsigned char>(digit));
        // Each digit adds four bits; the widths 4 and 6 used here need at most 24, so the value
        // cannot overflow.
        value = (value << 4U) | static_cast<std::uint32_t>(std::isdigit(lower) != 0 ? lower - '0' : lower - 'a' + 10);
    }
    return value;
}

}  // namespace

std::string keyText(const DeviceKey& key) {
    return hart::hexDigits(key.expandedDeviceType, 4) + ":" + hart::hexDigits(key.deviceId, 6);
}

std::optional<DeviceKey> parseKey(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto type = fixedHexNumber(text.substr(0, colon), 4);
    // A second colon lands in the id text and fails the hex test.
    const auto id = fixedHexNumber(text.substr(colon + 1), 6);
    if (!type || !id) {
        return std::nullopt;
    }
    return DeviceKey{static_cast<std::uint16_t>(*type), *id};
}

}  // namespace fleet
