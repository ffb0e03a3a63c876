/*
 * Turns an error code into a reason that fits mid-sentence: its message with the first letter
 * lower-cased.
 */
#include "link/transport.hpp"

#include <cctype>

namespace devicelink {

std::string reasonText(const std::error_code& error) {
    auto text = error.message();
    if (!text.empty()) {
        text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
    }
    return text;
}

}  // namespace devicelink
