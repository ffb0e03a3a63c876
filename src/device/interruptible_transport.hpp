// The device link of an operation that a stop request may end (interruption.hpp).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "link/transport.hpp"

namespace refhost {

// The device link with a stop point before each exchange.
class InterruptibleTransport final : public devicelink::Transport {
public:
    explicit InterruptibleTransport(devicelink::Transport& inner) : inner_(inner) {}

    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override;
    [[nodiscard]] std::string name() const override { return inner_.name(); }
    void setRequestPreambles(const hart::Address& address, std::size_t count) override {
        inner_.setRequestPreambles(address, count);
    }

private:
    devicelink::Transport& inner_;
};

}  // namespace refhost
