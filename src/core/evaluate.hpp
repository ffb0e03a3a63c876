// Reading current values for conditions and value-dependent choices. Nothing is
// cached: every term creates a fresh item reference, resolves it through the
// kernel and reads the variable's Value.
#pragma once

#include <optional>
#include <string_view>

#include "core/condition.hpp"
#include "host/kernel.hpp"

namespace core {

class Values {
public:
    Values(host::IKernel& kernel, host::IComponentModel& model) : kernel_(kernel), model_(model) {}

    // The current value of the named variable; a variable the kernel cannot resolve is a host failure.
    [[nodiscard]] host::Variant read(std::string_view variable) const;

    [[nodiscard]] host::IKernel& kernel() const { return kernel_; }
    [[nodiscard]] host::IHostObjects& objects() const { return model_.Objects(); }

private:
    host::IKernel& kernel_;
    host::IComponentModel& model_;
};

// Whether the condition holds now. Every term is read, in the order written.
[[nodiscard]] bool holds(const Condition& condition, const Values& values);

// The value of the first case that holds, else the default, else nothing.
template <class T>
[[nodiscard]] std::optional<T> choose(const Choice<T>& choice, const Values& values) {
    for (const auto& c : choice.cases) {
        if (holds(c.when, values)) {
            return c.value;
        }
    }
    return choice.otherwise;
}

}  // namespace core
