// A short list whose capacity is fixed at compile time, so that catalogue rows
// can hold their lists inline and still be constants.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

namespace core {

template <class T, std::size_t N>
class InlineList {
public:
    constexpr InlineList() = default;
    constexpr InlineList(std::initializer_list<T> items) {  // NOLINT(google-explicit-constructor)
        for (const auto& item : items) {
            push(item);
        }
    }

    constexpr void push(const T& item) {
        if (size_ == N) {
            throw std::length_error("inline list: too many items");
        }
        items_[size_++] = item;
    }

    [[nodiscard]] constexpr const T* begin() const { return items_.data(); }
    [[nodiscard]] constexpr const T* end() const {
        return std::next(items_.data(), static_cast<std::ptrdiff_t>(size_));
    }
    [[nodiscard]] constexpr std::size_t size() const { return size_; }
    [[nodiscard]] constexpr bool empty() const { return size_ == 0; }
    [[nodiscard]] constexpr const T& operator[](std::size_t i) const { return items_[i]; }

private:
    std::array<T, N> items_{};
    std::size_t size_ = 0;
};

}  // namespace core
