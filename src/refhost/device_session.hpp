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

class DeviceSession {
public:
    DeviceSession(Session& session, devicelink::Transport& transport, std::uint8_t pollingAddress,
                  RetryPolicy policy = {});

    // Command 0 at the polling address; from then on long frames. Throws DeviceError.
    void connect();
    [[nodiscard]] const DeviceIdentity& identity() const { return identity_; }
    // Whether the device is the one the description is for (after connect).
    [[nodiscard]] bool isDescribedDevice() const { return described_; }
    // Connects if need be; throws DeviceError naming both identities unless the
    // device is the one the description is for. `refused` says what is not done
    // ("command 145 is not sent to it").
    void requireDescribedDevice(const std::string& refused);

    // One described transaction with the session's values; the reply is
    // stored when it carries data. Throws DeviceError when no usable reply
    // comes within the budget, and for a device-specific command to a foreign device.
    ReplyReading exchange(int command, int transaction);
    [[nodiscard]] CommandCodec& codec() { return codec_; }
    // "hart-ip://127.0.0.1:5094 address 0"
    [[nodiscard]] std::string deviceName() const;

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
};

}  // namespace refhost
