// The simulated transmitter in the same process: no wire, so a reply the
// device would take longer to give than the timeout counts as no reply.
#pragma once

#include <memory>

#include "link/transport.hpp"
#include "sim/transmitter.hpp"

namespace devicelink {

class SimulatorTransport : public Transport {
public:
    SimulatorTransport(std::unique_ptr<sim::Transmitter> device, std::string name);
    // A device that outlives the transport (tests look at it afterwards).
    SimulatorTransport(sim::Transmitter& device, std::string name);

    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override;
    [[nodiscard]] std::string name() const override { return name_; }

private:
    std::unique_ptr<sim::Transmitter> owned_;
    sim::Transmitter& device_;
    std::string name_;
};

}  // namespace devicelink
