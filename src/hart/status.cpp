/*
 * Turns the two status bytes of a reply into text. describeBits names the set bits of a byte from
 * a table, and className names a response class. responseMeaning classifies the first status byte:
 * a communication error first, then the command's own codes, then the shared ones.
 */
#include "hart/status.hpp"

#include "hart/bytes.hpp"

namespace hart {

std::string describeBits(std::uint8_t value, std::span<const BitMeaning> table) {
    std::string text;
    // Walks from bit 0x80 down to 0x01, so the texts come out highest bit first whatever the
    // table's order.
    for (int bit = 0x80; bit != 0; bit >>= 1) {
        if ((value & bit) == 0) {
            continue;
        }
        if (!text.empty()) {
            text += ", ";
        }
        std::string_view meaning;
        // There is no break, so if a bit stood twice the last entry would win; the tables are
        // checked to hold each bit once.
        for (const auto& entry : table) {
            if (entry.bit == bit) {
                meaning = entry.text;
            }
        }
        if (meaning.empty()) {
            text += "bit " + hexNumber(static_cast<std::uint32_t>(bit), 2);
        } else {
            text += meaning;
        }
    }
    return text.empty() ? "none" : text;
}

std::string_view className(ResponseClass responseClass) {
    switch (responseClass) {
        case ResponseClass::success:
            return "success";
        case ResponseClass::warning:
            return "warning";
        case ResponseClass::error:
            // Falls through to the return below, so any value outside the three also reads
            // "error".
            break;
    }
    return "error";
}

ResponseMeaning responseMeaning(std::uint8_t firstStatusByte, std::span<const ResponseCode> commandCodes) {
    if (isCommunicationError(firstStatusByte)) {
        return {
            ResponseClass::error,
            "communication error: " + describeBits(static_cast<std::uint8_t>(firstStatusByte & ~communicationErrorFlag),
                                                   communicationErrorBits)};
    }
    const auto find = [&](std::span<const ResponseCode> codes) -> const ResponseCode* {
        for (const auto& entry : codes) {
            if (entry.code == firstStatusByte) {
                return &entry;
            }
        }
        return nullptr;
    };
    const auto* entry = find(commandCodes);
    if (entry == nullptr) {
        entry = find(sharedResponseCodes);
    }
    if (entry != nullptr) {
        return {entry->responseClass, std::string(entry->text)};
    }
    return {ResponseClass::error, "response code " + std::to_string(firstStatusByte)};
}

}  // namespace hart
