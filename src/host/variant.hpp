// Variant: the tagged value that crosses the host interfaces (current values,
// constants, range limits, indexes and member names).
//
// Contract: an empty Variant is a value that was never assigned; it compares
// as 0 in numeric comparisons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace host {

class Variant {
public:
    using Storage = std::variant<std::monostate, std::uint8_t, std::int16_t, std::int32_t, float, double, std::string>;

    Variant() = default;
    Variant(std::uint8_t v) : value_(v) {}              // NOLINT(google-explicit-constructor)
    Variant(std::int16_t v) : value_(v) {}              // NOLINT(google-explicit-constructor)
    Variant(std::int32_t v) : value_(v) {}              // NOLINT(google-explicit-constructor)
    Variant(float v) : value_(v) {}                     // NOLINT(google-explicit-constructor)
    Variant(double v) : value_(v) {}                    // NOLINT(google-explicit-constructor)
    Variant(std::string v) : value_(std::move(v)) {}    // NOLINT(google-explicit-constructor)
    Variant(const char* v) : value_(std::string(v)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] const Storage& storage() const { return value_; }
    [[nodiscard]] bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    [[nodiscard]] bool isNumeric() const { return !std::holds_alternative<std::string>(value_); }
    [[nodiscard]] bool isInteger() const {
        return std::holds_alternative<std::uint8_t>(value_) || std::holds_alternative<std::int16_t>(value_) ||
               std::holds_alternative<std::int32_t>(value_);
    }

    template <class T>
    [[nodiscard]] bool holds() const {
        return std::holds_alternative<T>(value_);
    }
    template <class T>
    [[nodiscard]] const T& get() const {
        return std::get<T>(value_);
    }

    // The numeric value (empty is 0); nullopt for a text.
    [[nodiscard]] std::optional<double> number() const {
        return std::visit(
            [](const auto& v) -> std::optional<double> {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return 0.0;
                } else if constexpr (std::is_same_v<T, std::string>) {
                    return std::nullopt;
                } else {
                    return static_cast<double>(v);
                }
            },
            value_);
    }

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    Storage value_;
};

}  // namespace host
