// The host's session with one device over a link: identify it with command 0
// at its polling address, then exchange described transactions in long
// frames. Retries live here, so every operation above (read, write, a method
// run) gets the same budget and the same messages: each failure names the
// device, its address, the command, the transaction and the reason.
//
// While a session is attached, the host's values come from the device: every
// variable that a plain read (a read command whose request sends nothing of
// the host's) carries is unread until the device gives it, and the first read
// of its value fetches it with the plain read that carries it and most other
// unread values; a value a request sends along with others comes, where a
// plain read carries exactly those, from that read, so that it comes from
// the same place in the device as the others (a unit beside its value). Such a fetch leaves the host's unwritten edits
// alone; an exchange the host asks for stores whatever its reply carries. A request never sends an unread value: the
// device gives it first. A read the device refuses (a variable that is not valid on it now) leaves what it carries
// unread, the host's value standing in, with the reason in notGiven(): it fails no operation on another variable.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/transport.hpp"
#include "refhost/clock.hpp"
#include "refhost/codec.hpp"
#include "refhost/read_plan.hpp"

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
// The link itself failed (the server dropped the session): no device on it can answer any more.
class LinkLost : public DeviceError {
public:
    using DeviceError::DeviceError;
};

struct RetryPolicy {
    std::chrono::milliseconds timeout{1000};  // per try
    int tries = 3;                            // no answer or a communication error
    // Busy (32) and a delayed response still running (33, 34): waited for this long, this many times.
    std::chrono::milliseconds busyWait{100};
    int busyRepeats = 20;
    // A device that falls silent right after it took a write may be restarting (a new operating mode
    // does that): command 0 is polled every restartPoll until it answers, for at most restartWait.
    std::chrono::milliseconds restartWait{15000};
    std::chrono::milliseconds restartPoll{250};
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

// What a read of some variables gives (`ddhost read`): every variable valid under the device's values,
// read with the fewest transactions; each other one with why it has no value.
struct VariablesRead {
    std::vector<std::string> read;               // in the order asked
    std::map<std::string, std::string> notRead;  // name -> why not
};

class DeviceSession final : public ValueSource {
public:
    // Attaches the device to the session's values (see above) until destroyed.
    // Waits (busy, a restart) and their deadlines run on `clock`.
    DeviceSession(Session& session, devicelink::Transport& transport, std::uint8_t pollingAddress,
                  RetryPolicy policy = {}, Clock clock = steadyClock());
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;
    DeviceSession(DeviceSession&&) = delete;
    DeviceSession& operator=(DeviceSession&&) = delete;
    ~DeviceSession() override;

    // Command 0 at the polling address; from then on long frames. Throws DeviceError.
    void connect();
    [[nodiscard]] const DeviceIdentity& identity() const { return identity_; }
    // Whether the device is the one the description is for (after connect).
    [[nodiscard]] bool isDescribedDevice() const { return described_; }
    // Connects when needed; DeviceError naming both identities when the device is another one.
    void requireDescribedDevice(const std::string& refused);

    // One described transaction with the session's values; the reply is
    // stored when it carries data. Throws DeviceError when no usable reply
    // comes within the budget, and for a device-specific command to a foreign device.
    ReplyReading exchange(int command, int transaction);
    // The unread value from the device; DeviceError when the device does not give it. A device of
    // another make leaves what no universal read carries at the host's value.
    void fetch(const std::string& name) override;

    // What a fetch does when the device's reply is unusable beyond the budget: end the operation with
    // DeviceError, or (for a view that shows what it can) leave the value unread and note why. A read
    // the device refuses is always a note on what it carries: the value is of another item, which may
    // not be valid on the device now. A device that does not answer at all ends the operation either way.
    enum class FetchFailure { raise, leaveUnread };
    void setFetchFailure(FetchFailure failure) { fetchFailure_ = failure; }
    // The variables the device did not give, with the reason; a fetch does not ask for them again, a
    // read that then carries one takes it off.
    [[nodiscard]] const std::map<std::string, std::string>& notGiven() const { return notGiven_; }
    // Whether the device gave the variable's value in this session: a plain read carried it, or, for
    // the polling address, the device answered command 0 there.
    [[nodiscard]] bool gave(const std::string& name) const;
    // A value the operation has no use for: what reads it while unread gets the empty value, and
    // the device is not asked (a read of it that the host asks for still stores it).
    void leaveUnfetched(const std::string& name) { unfetched_.insert(name); }

    // The transactions that read without sending host values, of the
    // universal commands only for a device the description is not for.
    [[nodiscard]] std::vector<const DescribedTransaction*> plainReads() const;
    // The fewest plain reads that carry every name (see read_plan.hpp). BadInput for a name no plain
    // read carries.
    [[nodiscard]] std::vector<const DescribedTransaction*> readPlan(std::set<std::string> names) const;
    // Exchanges each transaction; what the device refuses to read is noted in notGiven() and stays unread.
    void read(const std::vector<const DescribedTransaction*>& plan);

    [[nodiscard]] const ExchangeCounts& counts() const { return counts_; }
    [[nodiscard]] CommandCodec& codec() { return codec_; }
    [[nodiscard]] const CommandCodec& codec() const { return codec_; }
    [[nodiscard]] Session& session() const { return session_; }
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
    // Polls command 0 until the device answers or restartWait has passed; whether it answered.
    bool awaitRestart();
    // Connects first when needed, refuses a device-specific command to a foreign device, fetches unread request values.
    Answer sendDescribed(const DescribedTransaction& transaction);
    [[noreturn]] void fail(const DescribedTransaction& transaction, const std::string& reason) const;
    // Notes why the unread values a read carries did not come.
    void noteNotGiven(const DescribedTransaction& transaction, const std::string& why);
    // Sends the read and stores what it carries, the host's unwritten edits kept.
    ReplyReading fetchWith(const DescribedTransaction& transaction);
    // The variables of the session that a plain read carries.
    [[nodiscard]] std::set<std::string> readable() const;

    Session& session_;
    devicelink::Transport& transport_;
    std::uint8_t pollingAddress_;
    RetryPolicy policy_;
    Clock clock_;
    CommandCodec codec_;
    DeviceIdentity identity_;
    DeviceIdentity describedIdentity_;
    hart::Address address_;
    bool connected_ = false;
    bool described_ = false;
    ExchangeCounts counts_;
    FetchFailure fetchFailure_ = FetchFailure::raise;
    std::map<std::string, std::string> notGiven_;
    std::set<std::string> unfetched_;
    // The last exchange was a write the device took: silence now may be a restart.
    bool justWrote_ = false;
    // Before command 0 has said what the device wants, the most a device may need.
    long devicePreambles_ = static_cast<long>(hart::maximumPreambles);
};

// Reads `names` (BadInput for one no plain read carries) and, for each valid one, its `along` variable
// (its unit) with it, as in VariablesRead.
VariablesRead readVariables(DeviceSession& device, const std::vector<std::string>& names,
                            const std::map<std::string, std::string>& along = {});

}  // namespace refhost
