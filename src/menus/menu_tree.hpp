// The menu tree as data: each menu a row with its name, label and entries in
// tree order. An entry shows an item named directly (variable, menu or
// method), a member of an element of `dynamic_variables` (checked, with the
// source line its error texts name), or a member of `DTMData` (unchecked). An
// entry may carry the qualifiers DISPLAY_VALUE and READ_ONLY, and a condition
// that decides, when the entry is reached, whether it is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/condition.hpp"
#include "host/items.hpp"

namespace menus {

struct Qualifiers {
    bool displayValue = false;
    bool readOnly = false;
};

constexpr Qualifiers operator|(Qualifiers a, Qualifiers b) {
    return {a.displayValue || b.displayValue, a.readOnly || b.readOnly};
}

// [DV] and [RO] of the tree.
inline constexpr Qualifiers DV{.displayValue = true};
inline constexpr Qualifiers RO{.readOnly = true};

enum class Path : std::uint8_t { direct, dynamicVariables, dtmData };

// Widest fields first, so that the tables of entries carry no padding.
struct Entry {
    std::string_view name;  // the item, or the member on a path
    const core::Condition* condition = nullptr;
    std::int32_t kind = host::kindVariable;
    int sourceLine = 0;        // dynamic_variables only
    std::int16_t element = 0;  // dynamic_variables only
    Path path = Path::direct;
    Qualifiers qualifiers{};

    // The entry is shown only while `when` holds.
    [[nodiscard]] constexpr Entry onlyIf(const core::Condition& when) const {
        Entry entry = *this;
        entry.condition = &when;
        return entry;
    }
};

constexpr Entry var(std::string_view name, Qualifiers qualifiers = {}) {
    return {.name = name, .kind = host::kindVariable, .qualifiers = qualifiers};
}
constexpr Entry menu(std::string_view name) { return {.name = name, .kind = host::kindMenu}; }
constexpr Entry method(std::string_view name) { return {.name = name, .kind = host::kindMethod}; }
// dynamic_variables[element].member
constexpr Entry dynamicVariable(std::int16_t element, std::string_view member, int sourceLine,
                                Qualifiers qualifiers = {}) {
    return {.name = member,
            .sourceLine = sourceLine,
            .element = element,
            .path = Path::dynamicVariables,
            .qualifiers = qualifiers};
}
// DTMData.member
constexpr Entry dtmData(std::string_view member, Qualifiers qualifiers = {}) {
    return {.name = member, .path = Path::dtmData, .qualifiers = qualifiers};
}

struct MenuRow {
    std::string_view name;
    std::optional<std::string_view> label;
    std::span<const Entry> entries;
};

// The 37 menus in registration order.
std::span<const MenuRow> menuTree();

}  // namespace menus
