/*
 * Checks for a stop request before each exchange, then forwards the exchange to the wrapped
 * transport.
 */
#include "device/interruptible_transport.hpp"

#include "refhost/interruption.hpp"

namespace refhost {

std::optional<hart::Bytes> InterruptibleTransport::exchange(const hart::Frame& request,
                                                            std::chrono::milliseconds timeout) {
    stopPoint();
    return inner_.exchange(request, timeout);
}

}  // namespace refhost
