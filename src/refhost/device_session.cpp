/*
 * Runs the host's exchanges with one device over a transport. `connect` sends the description's
 * first command 0 transaction to the short polling address, records the identity, clamps the
 * preamble count and switches to a long-form address. `exchange` connects on first use, refuses
 * device-specific commands to a device of another manufacturer or type, and passes replies to the
 * shared `CommandCodec`. Both go through `send`, which owns the retry and busy-wait budget and
 * updates `counts_` on every try.
 */
#include "refhost/device_session.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>

namespace refhost {

namespace {

// Used both as the fault text and, after the loop in `send`, as the test that picks `NoAnswer`
// over `DeviceError`.
constexpr std::string_view noAnswer = "no answer";
// Replies with these codes are waited for and resent without using up `policy_.tries`.
constexpr std::uint8_t busy = 32;
constexpr std::uint8_t delayedResponseInitiated = 33;
constexpr std::uint8_t delayedResponseRunning = 34;

// Zero-pads to at least `digits` hex digits: hex(0x26, 2) gives "0x26" and hex(5, 6) gives
// "0x000005". The 16-byte buffer holds "0x", eight digits and the terminator.
std::string hex(std::int32_t value, int digits) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%0*X", digits, static_cast<unsigned>(value));
    return text.data();
}

// Takes the first non-constant field bound to the variable `name`. A field without a number reads
// as 0; a reply with no such field throws.
std::int32_t fieldValue(const ReplyReading& reading, const std::string& name) {
    for (const auto& field : reading.fields) {
        if (!field.field->isConstant && field.field->variable == name) {
            return static_cast<std::int32_t>(field.value.number().value_or(0));
        }
    }
    throw DeviceError("the reply to command 0 carries no " + name);
}

// The variable's type must be a `VariableType`, or the `dynamic_cast` throws. Gives -1 when the
// description lists no entry or several.
std::int32_t onlyEntry(const Session& session, const std::string& name) {
    const auto& type = dynamic_cast<const VariableType&>(*session.variable(name).type);
    return type.enums.size() == 1 ? type.enums.front().first : -1;
}

}  // namespace

// Example: 10 request bytes, 20 reply bytes and 10 preambles make 40 characters, times 11 bits,
// over 1200 bit/s, which is about 0.367 s.
double wireSeconds(const ExchangeCounts& counts) {
    constexpr double bitsPerCharacter = 11;
    constexpr double bitsPerSecond = 1200;
    return static_cast<double>(counts.requestBytes + counts.replyBytes + counts.preambles) * bitsPerCharacter /
           bitsPerSecond;
}

std::string describe(const DeviceIdentity& identity) {
    return "manufacturer " + hex(identity.manufacturerId, 2) + ", device type " + hex(identity.deviceType, 2) +
           ", device id " + hex(identity.deviceId, 6);
}

DeviceSession::DeviceSession(Session& session, devicelink::Transport& transport, std::uint8_t pollingAddress,
                             RetryPolicy policy)
    : transport_(transport),
      pollingAddress_(pollingAddress),
      policy_(policy),
      codec_(session),
      address_(hart::Address::shortForm(pollingAddress)) {
    // The identity the description expects, compared in `connect` with what command 0 reports.
    describedIdentity_.manufacturerId = onlyEntry(session, "manufacturer_id");
    describedIdentity_.deviceType = onlyEntry(session, "device_type");
}

std::string DeviceSession::deviceName() const {
    return transport_.name() + " address " + std::to_string(pollingAddress_);
}

void DeviceSession::connect() {
    // Only the first transaction of command 0 is used. It always goes to the short polling
    // address, even when `address_` is already long form.
    const auto numbers = codec_.transactionNumbers(0);
    if (numbers.empty()) {
        throw DeviceError("the description has no command 0 to identify " + deviceName() + " with");
    }
    const auto& transaction = codec_.transaction(0, numbers.front());
    const auto answer = send(transaction, hart::Address::shortForm(pollingAddress_));
    const auto& reading = answer.reading;
    // A reply that carries no data has no identity fields to read, so it ends the connect.
    if (!reading.carriesData) {
        fail(transaction, "the device refused it: " + reading.meaning.text);
    }
    identity_.manufacturerId = fieldValue(reading, "manufacturer_id");
    identity_.deviceType = fieldValue(reading, "device_type");
    identity_.deviceId = fieldValue(reading, "device_id");
    identity_.universalRevision = fieldValue(reading, "universal_revision");
    identity_.transmitterRevision = fieldValue(reading, "transmitter_revision");
    identity_.softwareRevision = fieldValue(reading, "software_revision");
    identity_.hardwareRevision = fieldValue(reading, "hardware_revision");
    // Until this point `send` counts the maximum number of preambles per frame; from here on it
    // counts the device's own request, held within the HART bounds.
    devicePreambles_ =
        std::clamp<long>(fieldValue(reading, "request_preambles"), static_cast<long>(hart::minimumPreambles),
                         static_cast<long>(hart::maximumPreambles));
    // Only manufacturer and device type decide whether the device is the described one; id and
    // revisions do not.
    described_ = identity_.manufacturerId == describedIdentity_.manufacturerId &&
                 identity_.deviceType == describedIdentity_.deviceType;
    // A foreign device's command 0 reply is read but not stored into the session.
    if (described_) {
        codec_.storeReply(transaction, reading.responseCode, reading.deviceStatus, answer.data);
    }
    // The long address keeps only the low 6 bits of the manufacturer id.
    address_ = hart::Address::longForm(static_cast<std::uint8_t>(identity_.manufacturerId & 0x3F),
                                       static_cast<std::uint8_t>(identity_.deviceType),
                                       static_cast<std::uint32_t>(identity_.deviceId));
    connected_ = true;
}

ReplyReading DeviceSession::exchange(int command, int transaction) {
    const auto& described = codec_.transaction(command, transaction);
    // Connects lazily, so the first exchange also pays for command 0 and counts its bytes.
    if (!connected_) {
        connect();
    }
    if (!described_ && !isUniversal(command)) {
        throw DeviceError(deviceName() + " is " + describe(identity_) + ", not the device this description is for (" +
                          "manufacturer " + hex(describedIdentity_.manufacturerId, 2) + ", device type " +
                          hex(describedIdentity_.deviceType, 2) + "): command " + std::to_string(command) +
                          " is not sent to it");
    }
    const auto answer = send(described, address_);
    return codec_.storeReply(described, answer.reading.responseCode, answer.reading.deviceStatus, answer.data);
}

// Any send after the first counts as a retry, and that includes busy repeats. The request frame is
// built again on each try.
DeviceSession::Answer DeviceSession::send(const DescribedTransaction& transaction, const hart::Address& address) {
    std::string fault;
    int tries = 0;
    int repeats = 0;
    ++counts_.transactions;
    while (tries < policy_.tries) {
        if (tries > 0 || repeats > 0) {
            ++counts_.retries;
        }
        ++tries;
        const auto request = codec_.requestFrame(transaction, address);
        counts_.requestBytes += static_cast<long>(hart::encodeFrame(request).size());
        counts_.preambles += devicePreambles_;
        std::optional<hart::Bytes> bytes;
        try {
            bytes = transport_.exchange(request, policy_.timeout);
        } catch (const devicelink::LinkError& error) {
            throw DeviceError(std::string(error.what()) + " (command " + std::to_string(transaction.command) +
                              ", transaction " + std::to_string(transaction.number) + ")");
        }
        if (!bytes) {
            fault = std::string(noAnswer);
            continue;
        }
        counts_.replyBytes += static_cast<long>(bytes->size());
        counts_.preambles += devicePreambles_;
        hart::Frame reply;
        try {
            reply = hart::decodeFrame(*bytes, hart::Medium::ip);
        } catch (const hart::FrameError& error) {
            fault = std::string("an unreadable reply (") + error.what() + ")";
            continue;
        }
        // Unanswered, unreadable, mismatched and communication-error replies all use up a try;
        // only the last fault is reported.
        if (const auto mismatch = hart::replyMismatch(request, reply)) {
            fault = "a reply to another request (" + *mismatch + ")";
            continue;
        }
        if (hart::isCommunicationError(reply.responseCode)) {
            fault = "a communication error (" + hart::responseMeaning(reply.responseCode, {}).text + ")";
            continue;
        }
        ReplyReading reading;
        try {
            reading = codec_.readReply(transaction, reply.responseCode, reply.deviceStatus, reply.data);
        } catch (const ReplyError& error) {
            fault = std::string("an unreadable reply (") + error.what() + ")";
            continue;
        }
        if (reply.responseCode == busy || reply.responseCode == delayedResponseInitiated ||
            reply.responseCode == delayedResponseRunning) {
            // `repeats` is never reset. For example, with `busyRepeats` at 20, the 21st busy reply
            // in one call fails.
            if (++repeats > policy_.busyRepeats) {
                fail(transaction, "the device stayed busy (" + reading.meaning.text + ") after " +
                                      std::to_string(policy_.busyRepeats) + " repeats");
            }
            // Undoes the increment at the top of the loop, so a busy reply leaves the try budget
            // as it was.
            --tries;
            std::this_thread::sleep_for(policy_.busyWait);
            continue;
        }
        return {std::move(reading), std::move(reply.data)};
    }
    // Example: three unanswered tries give "no answer from <device> to command 0 (transaction 0)
    // after 3 tries", thrown as `NoAnswer`.
    const auto message = fault + " from " + deviceName() + " to command " + std::to_string(transaction.command) +
                         " (transaction " + std::to_string(transaction.number) + ") after " + std::to_string(tries) +
                         (tries == 1 ? " try" : " tries");
    if (fault == noAnswer) {
        throw NoAnswer(message);
    }
    throw DeviceError(message);
}

// Never returns; every caller relies on the throw to leave its path.
void DeviceSession::fail(const DescribedTransaction& transaction, const std::string& reason) const {
    throw DeviceError(deviceName() + ", command " + std::to_string(transaction.command) + " (transaction " +
                      std::to_string(transaction.number) + "): " + reason);
}

}  // namespace refhost
