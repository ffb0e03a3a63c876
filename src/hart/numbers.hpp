// Numbers read from texts the user or a peer gives: the whole text is the number.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace hart {

// The number `text` spells, in the range of T; nothing when the text is empty,
// holds anything besides the number, or names a number T cannot hold.
template <typename T>
std::optional<T> wholeNumber(std::string_view text) {
    T value{};
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): from_chars reads a range of pointers.
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

}  // namespace hart
