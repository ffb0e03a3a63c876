/*
 * Lets a simulated transmitter act as a frame transport over the IP medium, either owning the
 * device or using one held elsewhere.
 */
#include "sim/simulator_transport.hpp"

namespace devicelink {

SimulatorTransport::SimulatorTransport(std::unique_ptr<sim::Transmitter> device, std::string name)
    : owned_(std::move(device)), device_(*owned_), name_(std::move(name)) {}

SimulatorTransport::SimulatorTransport(sim::Transmitter& device, std::string name)
    : device_(device), name_(std::move(name)) {}

std::optional<hart::Bytes> SimulatorTransport::exchange(const hart::Frame& request, std::chrono::milliseconds timeout) {
    auto reply = device_.answer(request, hart::Medium::ip);
    // A reply whose simulated delay is longer than the timeout counts as no reply, the same as
    // silence.
    if (!reply || reply->delay > timeout) {
        return std::nullopt;
    }
    return std::move(reply->bytes);
}

}  // namespace devicelink
