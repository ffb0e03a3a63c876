// The two status bytes of a reply: the first is a communication-error report
// (bit 7 set) or the command's response code; the second is the device
// status, unless the first reports a communication error.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hart {

struct BitMeaning {
    std::uint8_t bit;
    std::string_view text;
};

inline constexpr std::uint8_t communicationErrorFlag = 0x80;

// clang-format off
inline constexpr std::array<BitMeaning, 5> communicationErrorBits{{
    {0x40, "vertical parity error"},
    {0x20, "overrun error"},
    {0x10, "framing error"},
    {0x08, "longitudinal parity error"},
    {0x02, "buffer overflow"},
}};

inline constexpr std::array<BitMeaning, 8> deviceStatusBits{{
    {0x80, "field device malfunction"},
    {0x40, "configuration changed"},
    {0x20, "cold start"},
    {0x10, "more status available"},
    {0x08, "loop current fixed"},
    {0x04, "loop current saturated"},
    {0x02, "non-primary variable out of limits"},
    {0x01, "primary variable out of limits"},
}};
// clang-format on

// Each bit once, highest first: describeBits lists them in this order.
constexpr bool highestBitFirst(std::span<const BitMeaning> table) {
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (table[i - 1].bit <= table[i].bit) {
            return false;
        }
    }
    return true;
}
static_assert(highestBitFirst(communicationErrorBits) && highestBitFirst(deviceStatusBits));
static_assert(communicationErrorBits.front().bit < communicationErrorFlag, "the flag is no error bit");

// The texts of the bits set in `value`, highest bit first, joined by ", ";
// a set bit the table lacks is written "bit 0xNN"; no bit set gives "none".
std::string describeBits(std::uint8_t value, std::span<const BitMeaning> table);

constexpr bool isCommunicationError(std::uint8_t firstStatusByte) {
    return (firstStatusByte & communicationErrorFlag) != 0;
}

enum class ResponseClass : std::uint8_t { success, warning, error };
std::string_view className(ResponseClass responseClass);

struct ResponseCode {
    std::uint8_t code;
    ResponseClass responseClass;
    std::string_view text;
};

// The meanings every command shares; a command's own list comes first.
// clang-format off
inline constexpr std::array<ResponseCode, 13> sharedResponseCodes{{
    {0,  ResponseClass::success, "success"},
    {2,  ResponseClass::error,   "invalid selection"},
    {3,  ResponseClass::error,   "passed parameter too large"},
    {4,  ResponseClass::error,   "passed parameter too small"},
    {5,  ResponseClass::error,   "too few data bytes received"},
    {6,  ResponseClass::error,   "device-specific command error"},
    {7,  ResponseClass::error,   "in write-protect mode"},
    {16, ResponseClass::error,   "access restricted"},
    {32, ResponseClass::error,   "busy"},
    {33, ResponseClass::error,   "delayed response initiated"},
    {34, ResponseClass::error,   "delayed response running"},
    {35, ResponseClass::error,   "delayed response dead"},
    {64, ResponseClass::error,   "command not implemented"},
}};
// clang-format on

static_assert(
    [] {
        for (std::size_t i = 1; i < sharedResponseCodes.size(); ++i) {
            if (sharedResponseCodes[i - 1].code >= sharedResponseCodes[i].code) {
                return false;
            }
        }
        return true;
    }(),
    "shared response codes: each once, ascending");

struct ResponseMeaning {
    ResponseClass responseClass{};
    std::string text;
    friend bool operator==(const ResponseMeaning&, const ResponseMeaning&) = default;
};

// What the first status byte says: a communication error with its bits, or
// the response code as the command's own list gives it, else as every
// command shares it, else an error "response code N".
ResponseMeaning responseMeaning(std::uint8_t firstStatusByte, std::span<const ResponseCode> commandCodes);

}  // namespace hart
