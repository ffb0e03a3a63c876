/*
 * Turns a method's command into a request frame with the host session's codec, hands the encoded
 * bytes to the in-process transmitter over the IP medium, and decodes the reply into a response
 * code and device status. exchange wraps send, and when the first reply announces more status it
 * makes a second send for the transmitter-specific status, naming no transaction.
 */
#include "sim/method_device.hpp"

#include "host/methods.hpp"

namespace sim {
namespace {

// Reads the transmitter-specific status a device announces with "more status available".
constexpr std::int16_t readAdditionalStatus = 48;

}  // namespace

refhost::DeviceAnswer MethodDevice::exchange(const refhost::CallSite& site, std::int16_t command,
                                             std::optional<std::int16_t> transaction) {
    refhost::DeviceAnswer answer;
    // The first send fills only the ExchangeStatus part of the answer; transmitterStatus stays
    // empty unless the follow-up runs.
    static_cast<refhost::ExchangeStatus&>(answer) = send(site, command, transaction);
    if (answer.moreStatusAvailable()) {
        answer.transmitterStatus = send(site, readAdditionalStatus, std::nullopt);
    }
    return answer;
}

refhost::ExchangeStatus MethodDevice::send(const refhost::CallSite& site, std::int16_t command,
                                           std::optional<std::int16_t> transaction) {
    int number = 0;
    if (transaction) {
        number = *transaction;
    } else {
        const auto numbers = codec_.transactionNumbers(command);
        // With no transaction named, the codec's list for the command decides. For example, a list
        // of {0} uses 0, while {1, 2} or an empty list throws.
        if (numbers.size() != 1) {
            throw host::Failure(site.call + ": command " + std::to_string(command) + " has " +
                                std::to_string(numbers.size()) + " transactions; one must be named");
        }
        number = numbers.front();
    }
    hart::Frame request;
    try {
        request = codec_.requestFrame(codec_.transaction(command, number), transmitter_.address());
    } catch (const std::invalid_argument& error) {
        throw host::Failure(site.call + ": " + error.what());
    }
    // Silence, a frame that does not parse and a reply the codec rejects all give this same
    // unanswered status instead of an exception.
    const refhost::ExchangeStatus noAnswer{.answered = false};
    const auto reply = transmitter_.answer(hart::encodeFrame(request), hart::Medium::ip);
    if (!reply) {
        return noAnswer;
    }
    try {
        const auto reading =
            codec_.takeReply(codec_.transaction(command, number), request, reply->bytes, hart::Medium::ip);
        return {.answered = true, .responseCode = reading.responseCode, .deviceStatus = reading.deviceStatus};
    } catch (const hart::FrameError&) {
        return noAnswer;
    } catch (const refhost::ReplyError&) {
        return noAnswer;
    }
}

}  // namespace sim
