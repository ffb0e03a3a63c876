/*
 * Finds the devices answering on one transport. Each address gets its own DeviceSession, and a
 * successful connect yields a FoundDevice built from that session's identity. readTag then fills
 * in the device's tag, or a note saying why there is none. Both progress callbacks are optional
 * and fire before each poll and after each find. A LinkLost from connecting or from reading the
 * tag propagates out, and the devices found so far are discarded.
 */
#include "device/scan.hpp"

#include <numeric>

namespace refhost {

namespace {

constexpr int commandReadMessageTagDescriptorDate = 13;

// The tag command 13 gave, or why there is none.
void readTag(DeviceSession& device, FoundDevice& found) {
    // Only the first transaction number for command 13 is tried.
    const auto numbers = device.codec().transactionNumbers(commandReadMessageTagDescriptorDate);
    if (numbers.empty()) {
        found.note = "the description has no command 13 to read the tag with";
        return;
    }
    ReplyReading reading;
    try {
        reading = device.exchange(commandReadMessageTagDescriptorDate, numbers.front());
    } catch (const LinkLost&) {
        throw;
    } catch (const DeviceError& error) {
        found.note = error.what();
        return;
    }
    if (!reading.carriesData) {
        found.note = "the device refused command 13: " + reading.meaning.text;
        return;
    }
    for (const auto& field : reading.fields) {
        if (!field.field->isConstant && field.field->variable == "tag" && field.value.holds<std::string>()) {
            found.tag = field.value.get<std::string>();
            return;
        }
    }
    found.note = "the reply to command 13 carries no tag";
}

}  // namespace

std::vector<FoundDevice> scanAddresses(Session& session, devicelink::Transport& transport, std::uint8_t addresses,
                                       const RetryPolicy& policy, const ScanProgress& progress) {
    // For addresses = 16 this builds 0, 1, …, 15; for 0 it is empty, and the scan returns nothing.
    std::vector<std::uint8_t> each(addresses);
    std::iota(each.begin(), each.end(), std::uint8_t{0});
    return scanAddresses(session, transport, each, policy, progress);
}

std::vector<FoundDevice> scanAddresses(Session& session, devicelink::Transport& transport,
                                       const std::vector<std::uint8_t>& addresses, const RetryPolicy& policy,
                                       const ScanProgress& progress) {
    std::vector<FoundDevice> found;
    for (const auto address : addresses) {
        if (progress.polling) {
            progress.polling(address);
        }
        DeviceSession device(session, transport, address, policy);
        try {
            device.connect();
        } catch (const LinkLost&) {
            throw;
        } catch (const DeviceError&) {
            // An address whose connect fails with a DeviceError gets no entry and no found
            // callback.
            continue;
        }
        FoundDevice entry{.address = address, .identity = device.identity(), .described = device.isDescribedDevice()};
        readTag(device, entry);
        if (progress.found) {
            // Reported before the move below, while entry still holds its contents.
            progress.found(entry);
        }
        found.push_back(std::move(entry));
    }
    return found;
}

}  // namespace refhost
