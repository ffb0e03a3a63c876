// The condition language of the catalogues: conditions on current variable
// values, written as constants, and the value-dependent choices built on them.
// core/evaluate.hpp reads them against the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "access/access_codes.hpp"
#include "core/inline_list.hpp"

namespace core {

// ---- conditions ---------------------------------------------------------

// One node of a condition in prefix order: a term, or an operator whose
// `count` operands follow it.
struct ConditionNode {
    enum class Op : std::uint8_t { always, eq, ne, oneOf, unlocked, notLocked, all, any };
    Op op = Op::always;
    std::uint8_t count = 0;  // all/any: operands; oneOf: constants
    std::uint8_t first = 0;  // oneOf: first constant in the pool
    std::int16_t constant = 0;
    std::string_view variable{};
};

class Condition {
public:
    static constexpr std::size_t maxNodes = 8;
    static constexpr std::size_t maxConstants = 16;

    constexpr Condition() = default;  // no condition

    [[nodiscard]] constexpr bool empty() const { return nodeCount_ == 0; }
    [[nodiscard]] constexpr bool isAlways() const {
        return nodeCount_ == 1 && nodes_[0].op == ConditionNode::Op::always;
    }
    [[nodiscard]] constexpr std::span<const ConditionNode> nodes() const { return {nodes_.data(), nodeCount_}; }
    [[nodiscard]] constexpr std::span<const std::int16_t> constants(const ConditionNode& node) const {
        return std::span(pool_).subspan(node.first, node.count);
    }

    static constexpr Condition term(ConditionNode node, std::initializer_list<std::int16_t> constants = {}) {
        Condition c;
        if (constants.size() > maxConstants) {
            throw std::length_error("condition: too many constants");
        }
        if (constants.size() > 0) {
            node.first = 0;
            node.count = static_cast<std::uint8_t>(constants.size());
            for (const auto k : constants) {
                c.pool_[c.poolCount_++] = k;
            }
        }
        c.nodes_[c.nodeCount_++] = node;
        return c;
    }

    static constexpr Condition join(ConditionNode::Op op, std::initializer_list<Condition> operands) {
        Condition c;
        c.push(ConditionNode{.op = op, .count = static_cast<std::uint8_t>(operands.size())});
        for (const auto& operand : operands) {
            const auto base = c.poolCount_;
            for (std::size_t i = 0; i < operand.poolCount_; ++i) {
                if (c.poolCount_ == maxConstants) {
                    throw std::length_error("condition: too many constants");
                }
                c.pool_[c.poolCount_++] = operand.pool_[i];
            }
            for (auto node : operand.nodes()) {
                if (node.op == ConditionNode::Op::oneOf) {
                    node.first = static_cast<std::uint8_t>(node.first + base);
                }
                c.push(node);
            }
        }
        return c;
    }

private:
    constexpr void push(const ConditionNode& node) {
        if (nodeCount_ == maxNodes) {
            throw std::length_error("condition: too many terms");
        }
        nodes_[nodeCount_++] = node;
    }

    std::array<ConditionNode, maxNodes> nodes_{};
    std::array<std::int16_t, maxConstants> pool_{};
    std::size_t nodeCount_ = 0;
    std::size_t poolCount_ = 0;
};

constexpr Condition eq(std::string_view variable, std::int16_t value) {
    return Condition::term({.op = ConditionNode::Op::eq, .constant = value, .variable = variable});
}
constexpr Condition ne(std::string_view variable, std::int16_t value) {
    return Condition::term({.op = ConditionNode::Op::ne, .constant = value, .variable = variable});
}
constexpr Condition oneOf(std::string_view variable, std::initializer_list<std::int16_t> values) {
    return Condition::term({.op = ConditionNode::Op::oneOf, .variable = variable}, values);
}
constexpr Condition all(std::initializer_list<Condition> operands) {
    return Condition::join(ConditionNode::Op::all, operands);
}
constexpr Condition any(std::initializer_list<Condition> operands) {
    return Condition::join(ConditionNode::Op::any, operands);
}

// manu_alarm_enable_code holds the unlock code.
constexpr Condition unlocked() {
    return Condition::term({.op = ConditionNode::Op::unlocked, .variable = accessCodeVariable});
}
// manu_alarm_enable_code does not hold the lock code.
constexpr Condition notLocked() {
    return Condition::term({.op = ConditionNode::Op::notLocked, .variable = accessCodeVariable});
}
inline constexpr Condition always = Condition::term({.op = ConditionNode::Op::always});

// ---- value-dependent choices ---------------------------------------------

template <class T>
struct Case {
    Condition when;
    T value;
};

// The value of the first case whose condition holds, else `otherwise`; with
// neither, nothing is written.
template <class T>
struct Choice {
    static constexpr std::size_t maxCases = 6;
    InlineList<Case<T>, maxCases> cases{};
    std::optional<T> otherwise{};

    [[nodiscard]] constexpr bool empty() const { return cases.empty() && !otherwise; }
};

template <class T>
struct ValueCase {
    std::int16_t value;
    T result;
};

// A selection on one variable's value: value -> result pairs and a default
// for every other value (each case reads the variable anew).
template <class T>
constexpr Choice<T> byValue(std::string_view variable, std::initializer_list<ValueCase<T>> cases,
                            std::optional<T> otherwise) {
    Choice<T> choice{.otherwise = otherwise};
    for (const auto& c : cases) {
        choice.cases.push({eq(variable, c.value), c.result});
    }
    return choice;
}

}  // namespace core
