// The variable catalogue: one row per variable, written as data, and the
// vocabulary the rows are written in. One interpreter (attributes.cpp) writes
// a row into the host's variable object, group by group: validity; label,
// help and constant unit; class; type with formats, ranges and entries;
// handling; actions.
//
// How to write a row (designated initialisers; leave out what the variable
// does not have, a left-out member is not written to the host object):
//
//   {.name = "manu_relay_PID_Kp",
//    .validity = all({ne("manu_relay_number", 0), eq("manu_relay_function", 3)}),
//    .label = "Kp",
//    .classes = {6},
//    .type = Float{.display = ".2f", .edit = ".2f", .min = 0.01, .max = 20},
//    .handling = rwWithLock},
//
// - Texts are whole multilingual strings: "Tag|fr|Repère|de|Messstelle|kt|tagu".
//   `label` may be the empty string ""; a left-out label is not written.
//   `labelWhen(condition, then, otherwise)` chooses the label by a condition;
//   the empty label is written first, then the chosen one.
// - Conditions are values: eq(name, k), ne(name, k), oneOf(name, {k1, k2, ...})
//   (one read, compared with each constant), unlocked() (manu_alarm_enable_code
//   holds the unlock code), notLocked() (it does not hold the lock code),
//   all({...}) and any({...}), nested freely up to a few terms. `always` is the
//   constant TRUE. Every term is read anew on every request: a fresh item
//   reference, the kernel's Variable, then Value. A condition reads all of its
//   terms, in the order written.
// - `validity`: left out = the flag is not touched; `always` = TRUE without a
//   read; any other condition = TRUE, then the condition's outcome.
// - `classes`: the CLASS flags, e.g. {8, 9, 10}; cleared (0..12) before set.
// - Types: Float{display, edit, min, max, scale}, Unsigned{size, display, edit,
//   min, max}, Enumerated{size, defaultValue, entries, table, copied, groups},
//   BitEnumerated{defaultValue, bits, copied}, Index{array}, Ascii{size},
//   PackedAscii{size}, Date{}. Numeric formats are first "%G" for both, then
//   `display` / `edit` where given ("format X" in the catalogue = both).
// - Value-dependent formats and limits: `.scale = &pvScale` (or &output2Scale,
//   or a Scale of your own built from Choice values: byValue(name, {{k, x}, ...},
//   otherwise) selects on one variable; Choice{.cases = {{condition, x}, ...}}
//   takes the first case that holds). A Scale applies after the static formats.
// - Entries: {value, "description"} or {value, "description", "help"}, in the
//   order they are added. Entries that depend on values are EntryGroups in a
//   named array (`.groups = relayEnabledGroups`): each group's entries are added
//   after the fixed ones when its condition holds (an empty condition always).
// - Copied entries: `.copied = {.from = "write_protect_code", .values = someValues}`
//   takes each description from the entry with the same value of the other
//   variable at request time (help empty); for BitEnumerated the mask is the value.
// - INDEX: `.type = Index{.array = "variable_array_main"}`; the index values are
//   the element indexes of that item array at request time.
// - Handling: readOnly, writeOnly, readWrite, rwWithLock, tableLock, or
//   writableWhen(condition) (READ always, WRITE when the condition holds);
//   left out = not written.
// - Actions: .preEdit, .postEdit, .postWrite take a method name.
//
// A table is `constexpr std::array rows{VariableRow{...}, ...};` followed by
// `static_assert(rowsAreWellFormed(rows));`. The rows are the registration list:
// the device registers the tables in the order registry.cpp gives, and each
// table's rows in the order written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "core/condition.hpp"
#include "core/inline_list.hpp"
#include "host/variables.hpp"
#include "variables/registry.hpp"

namespace variables {

// The rows are written in the shared condition language.
using core::all;
using core::always;
using core::any;
using core::byValue;
using core::Choice;
using core::Condition;
using core::eq;
using core::InlineList;
using core::ne;
using core::notLocked;
using core::oneOf;
using core::unlocked;

// Formats and limits that depend on current values; applied after the static ones.
struct Scale {
    Choice<std::string_view> display{};
    Choice<std::string_view> edit{};
    Choice<double> min{};
    Choice<double> max{};
};

// ---- labels, flags, entries ------------------------------------------------

class Label {
public:
    constexpr Label() = default;                                             // not written
    constexpr Label(std::string_view text) : text_(text), written_(true) {}  // NOLINT
    constexpr Label(const char* text) : Label(std::string_view(text)) {}     // NOLINT
    constexpr Label(Condition when, std::string_view then, std::string_view otherwise)
        : text_(then), otherwise_(otherwise), when_(when), written_(true) {}

    [[nodiscard]] constexpr bool written() const { return written_; }
    [[nodiscard]] constexpr bool conditional() const { return !when_.empty(); }
    [[nodiscard]] constexpr std::string_view text() const { return text_; }
    [[nodiscard]] constexpr std::string_view otherwise() const { return otherwise_; }
    [[nodiscard]] constexpr const Condition& when() const { return when_; }

private:
    std::string_view text_{};
    std::string_view otherwise_{};
    Condition when_{};
    bool written_ = false;
};

// A label chosen by a condition; the empty label is written before it.
constexpr Label labelWhen(const Condition& when, std::string_view then, std::string_view otherwise) {
    return {when, then, otherwise};
}

// A set of flag numbers 0..15 (CLASS flags, status-class flags).
class Flags {
public:
    constexpr Flags() = default;
    constexpr Flags(std::initializer_list<int> flags) {  // NOLINT(google-explicit-constructor)
        for (const int flag : flags) {
            if (flag < 0 || flag > 15) {
                throw std::out_of_range("flag number out of range");
            }
            bits_ = static_cast<std::uint16_t>(bits_ | (1U << static_cast<unsigned>(flag)));
        }
    }
    [[nodiscard]] constexpr bool has(int flag) const { return ((bits_ >> static_cast<unsigned>(flag)) & 1U) != 0; }
    [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }

private:
    std::uint16_t bits_ = 0;
};

struct Entry {
    std::int32_t value = 0;
    std::string_view description{};
    std::string_view help{};
};

// Entries added after the fixed ones while `when` holds (always when empty).
struct EntryGroup {
    Condition when{};
    InlineList<Entry, 4> entries{};
};

// Entries whose descriptions are read at request time from the entries with
// the same values of another (enumerated) variable.
struct CopiedEntries {
    std::string_view from{};
    std::span<const std::int32_t> values{};
};

struct OutputClass {
    std::int32_t kind = host::outputDynamicVariable;
    bool manual = false;
    bool bad = false;
};
inline constexpr OutputClass dvBad{.kind = host::outputDynamicVariable, .bad = true};
inline constexpr OutputClass aoBad{.kind = host::outputAnalog, .bad = true};
inline constexpr OutputClass aoManual{.kind = host::outputAnalog, .manual = true};
inline constexpr OutputClass allBad{.kind = host::outputAll, .bad = true};
inline constexpr OutputClass allGood{.kind = host::outputAll};

struct StatusClass {
    Flags flags{};
    InlineList<OutputClass, 2> outputs{};
};

struct BitEntry {
    std::int32_t mask = 0;
    std::string_view description{};
    std::optional<StatusClass> status{};  // nullopt: StatusClass is set to nothing
};

// ---- types ----------------------------------------------------------------

struct Float {
    std::string_view display{};
    std::string_view edit{};
    std::optional<double> min{};
    std::optional<double> max{};
    const Scale* scale = nullptr;
};

struct Unsigned {
    std::int16_t size = 1;
    std::string_view display{};
    std::string_view edit{};
    std::optional<double> min{};
    std::optional<double> max{};
};

struct Enumerated {
    std::int16_t size = 1;
    std::int32_t defaultValue = 0;
    InlineList<Entry, 16> entries{};
    std::span<const Entry> table{};  // a code table, added before `entries`
    CopiedEntries copied{};
    std::span<const EntryGroup> groups{};
};

struct BitEnumerated {
    std::int32_t defaultValue = 0;
    InlineList<BitEntry, 8> bits{};
    CopiedEntries copied{};  // copied bits have no status class
};

struct Index {
    std::string_view array{};
};

struct Ascii {
    std::int16_t size = 0;
};

struct PackedAscii {
    std::int16_t size = 0;
};

struct Date {};

using Type = std::variant<Float, Unsigned, Enumerated, BitEnumerated, Index, Ascii, PackedAscii, Date>;

// ---- handling ---------------------------------------------------------------

struct Handling {
    enum class Kind : std::uint8_t { none, read, write, readWrite, readWriteWhen };
    Kind kind = Kind::none;
    Condition writeWhen{};
};

inline constexpr Handling readOnly{.kind = Handling::Kind::read};
inline constexpr Handling writeOnly{.kind = Handling::Kind::write};
inline constexpr Handling readWrite{.kind = Handling::Kind::readWrite};

// READ always, WRITE while the condition holds.
constexpr Handling writableWhen(const Condition& condition) {
    return {.kind = Handling::Kind::readWriteWhen, .writeWhen = condition};
}

// ---- rows -------------------------------------------------------------------

struct VariableRow {
    std::string_view name;
    Condition validity{};
    Label label{};
    std::optional<std::string_view> help{};
    std::optional<std::string_view> unit{};
    Flags classes{};
    Type type{};
    Handling handling{};
    std::string_view preEdit{};
    std::string_view postEdit{};
    std::string_view postWrite{};
};

// ---- shared patterns ----------------------------------------------------------

// RW with lock: writable while the device is unlocked.
inline constexpr Handling rwWithLock = writableWhen(unlocked());

// Table lock: the output table is editable while unlocked, with the S version, a table output and edit mode.
inline constexpr Handling tableLock = writableWhen(all({
    unlocked(),
    eq("manu_s_version_enabled", 1),
    eq("manu_output_select_type", 2),
    eq("manu_output_tab_option", 1),
}));

// Profile M: display format and limits of a value in the unit of the measuring mode (manu_mode).
inline constexpr Choice<std::string_view> profileMDisplay =
    byValue<std::string_view>("manu_mode", {{0, ".2f"}, {1, ".0f"}, {2, ".1f"}}, ".2f");
inline constexpr Choice<double> profileMMin = byValue<double>("manu_mode", {{0, -2}, {1, -1500}, {2, 0}}, 1);
inline constexpr Choice<double> profileMMax = byValue<double>("manu_mode", {{0, 16}, {1, 1500}, {2, 100}}, 1);

// PV scale: a FLOAT in the unit of the measured value.
inline constexpr Scale pvScale{.display = profileMDisplay, .min = profileMMin, .max = profileMMax};

// Output-2 scale: a FLOAT that follows the parameter of current output 2
// (temperature, or the measured value); nothing is changed otherwise.
inline constexpr Scale output2Scale = [] {
    const auto temperature = all({eq("manu_output_select_output", 1), eq("manu_output2_select_unit", 0)});
    const auto measured = [](std::int16_t mode) {
        return all({eq("manu_output_select_output", 1), eq("manu_output2_select_unit", 1), eq("manu_mode", mode)});
    };
    const auto measuredOther = all({eq("manu_output_select_output", 1), eq("manu_output2_select_unit", 1)});
    return Scale{
        .display = {.cases = {{temperature, ".1f"},
                              {measured(0), ".2f"},
                              {measured(1), ".0f"},
                              {measured(2), ".1f"},
                              {measuredOther, ".2f"}}},
        .edit = {.cases = {{temperature, ".1f"}}},
        .min = {.cases = {{temperature, -50},
                          {measured(0), -2},
                          {measured(1), -1500},
                          {measured(2), 0},
                          {measuredOther, 1}}},
        .max = {.cases = {{temperature, 150},
                          {measured(0), 16},
                          {measured(1), 1500},
                          {measured(2), 100},
                          {measuredOther, 1}}},
    };
}();

// Check of a row table, at compile time after each table: every row has a name
// and no name occurs twice.
constexpr bool rowsAreWellFormed(std::span<const VariableRow> rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name.empty()) {
            return false;
        }
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[i].name == rows[j].name) {
                return false;
            }
        }
    }
    return true;
}

// ---- the row tables, in the order they are registered ---------------------------------

std::span<const VariableRow> methodStateRows();      // state the methods keep in the host
std::span<const VariableRow> universalRows();        // HART code tables, identification, status, burst
std::span<const VariableRow> configurationRows();    // measurement, input, output and relay configuration
std::span<const VariableRow> serviceRows();          // check, alarm, service, index and unit variables
std::span<const VariableRow> primaryVariableRows();  // the primary variable block
std::span<const VariableRow> hostSettingRows();      // settings of the host

// Every row in registration order: the tables above one after another, each as
// written. The variable names and every variable dispatch follow it.
std::span<const VariableRow* const, variableCount> rowsInRegistrationOrder();

}  // namespace variables
