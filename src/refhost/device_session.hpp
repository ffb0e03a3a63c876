// The host's session with one device over a link: identify it with command 0
// at its polling address, then exchange described transactions in long
// frames. Retries live here, so every operation above (read, write, a method
// run) gets the same budget and the same messages: each failure names the
// device, its address, the command, the transaction and the reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "link/transport.hpp"
#include "refhost/codec.hpp"

namespace refhost {

// The device did not give what an exchange needs; ddhost ends with status 1.
class DeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Nothing came back within the budget: at a polling address, no device may be there.
class NoAnswer : public DeviceError {
public:
    using DeviceError::DeviceError;
};

struct RetryPolicy {
    std::chrono::milliseconds timeout{1000};  // per try
    int tries = 3;                            // no answer or a communication error
    // Busy (32) and a delayed response still running (33, 34): waited for this long, this many times.
    std::chrono::milliseconds busyWait{100};
    int busyRepeats = 20;
};

// What command 0 says about the device that answered.
struct DeviceIdentity {
    std::int32_t manufacturerId = 0;
    std::int32_t deviceType = 0;
    std::int32_t deviceId = 0;
    std::int32_t universalRevision = 0;
    std::int32_t transmitterRevision = 0;
    std::int32_t softwareRevision = 0;
    std::int32_t hardwareRevision = 0;
};
// "manufacturer 0x26, device type 0x4D, device id 0x0A13EC"
std::string describe(const DeviceIdentity& identity);

// What went over the link since the session began, every try included.
struct ExchangeCounts {
    long transactions = 0;  // requests, each counted once however often it was sent
    long retries = 0;       // sends of a request beyond its first
    long requestBytes = 0;  // frame bytes, preambles not included
    long replyBytes = 0;
    long preambles = 0;  // both ways: the serial line's share of the wire time
};
// The time the counted bytes take on the serial line: 1200 bit/s, 11 bits a character.
double wireSeconds(const ExchangeCounts& counts);

class DeviceSession {
public:
    DeviceSession(Session& session, devicelink::Transport& transport, std::uint8_t pollingAddress,
                  RetryPolicy policy = {});

    // Command 0 at the polling address; from then on long frames. Throws DeviceError.
    void connect();
    [[nodiscard]] const DeviceIdentity& identity() const { return identity_; }
    // Whether the device is the one the description is for (after connect).
    [[nodiscard]] bool isDescribedDevice() const { return described_; }

    // One described transaction with the session's values; the reply is
    // stored when it carries data. Throws DeviceError when no usable reply
    // comes within the budget, and for a device-specific command to a foreign device.
    ReplyReading exchange(int command, int transaction);
    [[nodiscard]] CommandCodec& codec() { return codec_; }
    // "hart-ip://127.0.0.1:5094 address 0"
    [[nodiscard]] std::string deviceName() const;
    [[nodiscard]] const ExchangeCounts& counts() const { return counts_; }

private:
    // Command 0 and the universal commands every HART device answers.
    static bool isUniversal(int command) { return command < 32; }
    struct Answer {
        ReplyReading reading;  // read, not stored yet
        hart::Bytes data;
    };
    Answer send(const DescribedTransaction& transaction, const hart::Address& address);
    [[noreturn]] void fail(const DescribedTransaction& transaction, const std::string& reason) const;

    devicelink::Transport& transport_;
    std::uint8_t pollingAddress_;
    RetryPolicy policy_;
    CommandCodec codec_;
    DeviceIdentity identity_;
    DeviceIdentity describedIdentity_;
    hart::Address address_;
    bool connected_ = false;
    bool described_ = false;
    ExchangeCounts counts_;
    // Before command 0 has said what the device wants, the most a device may need.
    long devicePreambles_ = static_cast<long>(hart::maximumPreambles);
};

}  // namespace refhost
