/*
 * Builds the texts that error messages and listings show for names and values that come from
 * outside. printableText walks the input one UTF-8 sequence at a time and uses sequenceLength to
 * tell valid sequences from stray bytes. shownText uses printableText only as a test: it quotes
 * the text through quotedText whenever printing would change it, or when the text is empty.
 */
#include "refhost/bad_input.hpp"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace refhost {

namespace {

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at `at`, 0 when the bytes there are none
// (overlong forms, surrogates and code points past U+10FFFF are none).
std::size_t sequenceLength(const std::string& text, std::size_t at) {
    // Bytes past the end read as 0, which neither the second-byte range nor the continuation check
    // accepts. So a sequence cut off by the end of the text counts as none.
    const auto byteAt = [&](std::size_t offset) {
        return at + offset < text.size() ? static_cast<std::uint8_t>(text[at + offset]) : std::uint8_t{0};
    };
    const auto lead = byteAt(0);
    if (lead < 0x80) {
        return 1;
    }
    // The range the second byte must be in, which rules out the forms that are no UTF-8.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    std::size_t length = 0;
    // C0 and C1 would start overlong two-byte forms, and F5 and above would give code points past
    // U+10FFFF; all of them fall to the final else and return 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be at least A0, so the overlong E0 80 80 counts as none.
        // After ED it must be at most 9F, which rules out the surrogates.
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 the second byte must be at least 90, which rules out overlong forms. After F4
        // it must be at most 8F, which rules out code points past U+10FFFF.
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (byteAt(1) < low || byteAt(1) > high) {
        return 0;
    }
    for (std::size_t offset = 2; offset < length; ++offset) {
        if (!isContinuation(byteAt(offset))) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string printableText(const std::string& text) {
    constexpr std::array<char, 16> digits{'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        const auto length = sequenceLength(text, at);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\u00";
            shown += digits.at(byte >> 4);
            shown += digits.at(byte & 0x0F);
        } else if (length == 0) {
            shown += "\\x";
            shown += digits.at(byte >> 4);
            shown += digits.at(byte & 0x0F);
        } else {
            shown.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
    }
    return shown;
}

std::string quotedText(const std::string& text) {
    // The dump uses no indent and ensure_ascii false, so valid non-ASCII text stays as it is. The
    // replace handler puts U+FFFD in place of bytes that are no UTF-8 instead of throwing.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string shownText(const std::string& text) {
    // Comparing printableText with the input catches control characters and bad bytes in one step.
    // An empty name is quoted so that a message never shows it as nothing at all.
    return text.empty() || printableText(text) != text ? quotedText(text) : text;
}

}  // namespace refhost
