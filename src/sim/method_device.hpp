// The device side of a method run, answered by a simulated transmitter in the
// same process: each exchange is encoded by the host session's codec, goes to
// the transmitter as frame bytes and comes back into the host session.
#pragma once

#include "refhost/codec.hpp"
#include "refhost/method_run.hpp"
#include "sim/transmitter.hpp"

namespace sim {

class MethodDevice final : public refhost::Device {
public:
    MethodDevice(refhost::Session& host, Transmitter& transmitter) : codec_(host), transmitter_(transmitter) {}

    // A command sent without a transaction number must have exactly one; an
    // unanswered or unreadable reply is no answer. Host values that cannot be
    // sent fail the run with host::Failure naming them. A reply that announces
    // more status is followed by command 48, as a host reads that status.
    refhost::DeviceAnswer exchange(const refhost::CallSite& site, std::int16_t command,
                                   std::optional<std::int16_t> transaction) override;

private:
    refhost::ExchangeStatus send(const refhost::CallSite& site, std::int16_t command,
                                 std::optional<std::int16_t> transaction);

    refhost::CommandCodec codec_;
    Transmitter& transmitter_;
};

}  // namespace sim
