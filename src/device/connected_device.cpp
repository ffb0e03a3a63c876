/*
 * Sends a method body's commands through the device session and reports each reply as status for
 * the body. exchange sends the command and, when the reply announces more status, sends command 48
 * to fill transmitterStatus. send picks the transaction number and turns invalid host arguments
 * into host::Failure. It passes device errors to notice_ and reports them as an unanswered status.
 */
#include "device/connected_device.hpp"

#include <stdexcept>

#include "host/methods.hpp"

namespace refhost {
namespace {

// Reads the transmitter-specific status a device announces with "more status available".
constexpr std::int16_t readAdditionalStatus = 48;

}  // namespace

ConnectedDevice::ConnectedDevice(DeviceSession& device, Notice notice) : device_(device), notice_(std::move(notice)) {
    device_.requireDescribedDevice("methods are not run on it");
}

DeviceAnswer ConnectedDevice::exchange(const CallSite& site, std::int16_t command,
                                       std::optional<std::int16_t> transaction) {
    DeviceAnswer answer;
    // Assigns only the ExchangeStatus part of answer; transmitterStatus stays default unless more
    // status is announced.
    static_cast<ExchangeStatus&>(answer) = send(site, command, transaction);
    if (answer.moreStatusAvailable()) {
        answer.transmitterStatus = send(site, readAdditionalStatus, std::nullopt);
    }
    return answer;
}

ExchangeStatus ConnectedDevice::send(const CallSite& site, std::int16_t command,
                                     std::optional<std::int16_t> transaction) {
    int number = 0;
    if (transaction) {
        number = *transaction;
    } else {
        const auto numbers = device_.codec().transactionNumbers(command);
        // Without a named transaction the codec must list exactly one; zero or several is a host
        // failure naming the count.
        if (numbers.size() != 1) {
            throw host::Failure(site.call + ": command " + std::to_string(command) + " has " +
                                std::to_string(numbers.size()) + " transactions; one must be named");
        }
        number = numbers.front();
    }
    try {
        const auto reading = device_.exchange(command, number);
        return {.answered = true, .responseCode = reading.responseCode, .deviceStatus = reading.deviceStatus};
    } catch (const std::invalid_argument& error) {
        throw host::Failure(site.call + ": " + error.what());
    } catch (const DeviceError& error) {
        // The run continues: the body gets answered = false with every other field default, and
        // decides what follows.
        notice_(error.what());
        return {.answered = false};
    }
}

}  // namespace refhost
