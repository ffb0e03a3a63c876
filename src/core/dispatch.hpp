// Name dispatch: an item name selects the first registered item of its kind
// with a binary-equal name. Names are unique per kind, so a hash index built
// once gives the same answer as comparing in registration order, at a cost
// that does not grow with the name's position.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace core {

class NameIndex {
public:
    explicit NameIndex(std::span<const std::string_view> names) {
        positions_.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            positions_.emplace(names[i], i);  // keeps the first of equal names
        }
    }

    [[nodiscard]] std::optional<std::size_t> find(std::string_view name) const {
        const auto it = positions_.find(name);
        return it == positions_.end() ? std::nullopt : std::optional(it->second);
    }

private:
    std::unordered_map<std::string_view, std::size_t> positions_;
};

// Compile-time check for catalogue tables: no name occurs twice.
template <class Names>
constexpr bool namesAreUnique(const Names& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (std::string_view(names[i]) == std::string_view(names[j])) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace core
