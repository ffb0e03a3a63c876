/*
 * Evaluates a condition stored as prefix-order nodes against current variable values. Evaluation
 * walks the nodes with one cursor: each call to next consumes one node, and an all or any node
 * consumes exactly its operands, so the cursor ends just after that subtree. Values::read resolves
 * the variable anew for every term.
 */
#include "core/evaluate.hpp"

#include <algorithm>
#include <string>

#include "access/access_codes.hpp"
#include "core/registration.hpp"

namespace core {
namespace {

// Numeric comparison; an empty value is 0 and a text equals no number.
bool equals(const host::Variant& value, std::int32_t constant) {
    // Compares as double, so constant 7 matches 7.0 but not 7.5; a value that gives no number
    // matches nothing.
    const auto number = value.number();
    return number && *number == static_cast<double>(constant);
}

class Evaluation {
public:
    Evaluation(const Condition& condition, const Values& values) : condition_(condition), values_(values) {}

    bool next() {
        const auto& node = condition_.nodes()[position_++];
        using Op = ConditionNode::Op;
        switch (node.op) {
            case Op::always:
                return true;
            case Op::eq:
                return equals(values_.read(node.variable), node.constant);
            case Op::ne:
                return !equals(values_.read(node.variable), node.constant);
            case Op::oneOf: {
                const auto value = values_.read(node.variable);
                const auto constants = condition_.constants(node);
                return std::any_of(constants.begin(), constants.end(), [&](auto k) { return equals(value, k); });
            }
            case Op::unlocked:
                // accessCodes is read at each term, so a malformed override fails here every time.
                return equals(values_.read(node.variable), accessCodes().unlock);
            case Op::notLocked:
                return !equals(values_.read(node.variable), accessCodes().lock);
            case Op::all: {
                bool result = true;
                for (int i = 0; i < node.count; ++i) {
                    // next is called before the && so every operand is consumed even once the
                    // result is false. Short-circuiting would leave the cursor inside the subtree,
                    // and the following sibling would be misread. For example, all(eq a 1, eq b 2)
                    // with a ≠ 1 still reads b.
                    result = next() && result;  // every operand is read
                }
                return result;
            }
            case Op::any: {
                bool result = false;
                for (int i = 0; i < node.count; ++i) {
                    // Same ordering as all: each operand is evaluated even after one has held.
                    result = next() || result;
                }
                return result;
            }
        }
        return false;
    }

private:
    const Condition& condition_;
    const Values& values_;
    std::size_t position_ = 0;
};

}  // namespace

host::Variant Values::read(std::string_view variable) const {
    const auto ref = newRef(model_.Objects(), variable, host::kindVariable);
    const auto resolved = kernel_.Variable(ref);
    return host::use(resolved, std::string(variable).c_str()).get_Value();
}

bool holds(const Condition& condition, const Values& values) {
    // An empty condition always holds, with nothing read.
    return condition.empty() || Evaluation(condition, values).next();
}

}  // namespace core
