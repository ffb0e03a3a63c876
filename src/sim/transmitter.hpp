// The simulated transmitter: a device of our own making that answers request
// frames as this transmitter would, built on its own session over the loaded
// description. Layouts, types, ranges, entries, handling and validity all come
// from the description through the command codec and the component's
// attribute procedures; this file only decides what a device does with them.
//
// Time comes from an injectable clock, so tests step through a restart or a
// curve without sleeping. Nothing here does I/O except the state file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hart/frame.hpp"
#include "hart/hart_ip_v2.hpp"
#include "refhost/codec.hpp"
#include "refhost/component.hpp"
#include "refhost/session.hpp"

namespace sim {

// Time since an arbitrary start.
using Clock = std::function<std::chrono::milliseconds()>;
Clock steadyClock();

// The parts of command 0 that are ours to choose. Manufacturer and device
// type come from the description unless given: then the device is a foreign
// one, of another make or type, that answers with this description's commands all the same.
struct Identity {
    std::optional<std::uint8_t> manufacturerId;
    std::optional<std::uint8_t> deviceType;
    std::uint32_t deviceId = 0x0A13EC;
    std::uint8_t pollingAddress = 0;
    std::uint8_t requestPreambles = 5;
    std::uint8_t responsePreambles = 5;
    std::uint8_t universalRevision = 5;
    std::uint8_t transmitterRevision = 2;
    std::uint8_t softwareRevision = 2;
    std::uint8_t hardwareRevision = 1;
    std::string tag = "PH-SIM";
};

// Faults on request, each a probability per answered request, drawn from one generator seeded by `seed`.
struct Faults {
    std::uint64_t seed = 1;
    double lostReplies = 0;
    double corruptedChecksums = 0;
    double busyAnswers = 0;
    double delayedAnswers = 0;
    std::chrono::milliseconds delay{800};
};

struct Options {
    Identity identity;
    bool frozen = false;    // the measurement stays at its starting point
    bool openLock = false;  // opens a locked device at start (the only way to unlock it)
    std::chrono::milliseconds restartTime{3000};
    Faults faults;
    std::string stateFile;  // empty: nothing kept between runs
    // Habits of other devices that a host must cope with: command 0 at another polling address
    // answered with a communication error instead of silence, and commands refused as not implemented.
    bool answersOtherAddresses = false;
    std::set<int> refusedCommands;
    Clock clock = steadyClock();
};

struct Reply {
    hart::Bytes bytes;
    std::chrono::milliseconds delay{0};  // how long the device takes before it answers
};

// A state file that cannot be read; it is left as it is.
class StateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a front end (the HART-IP service, a serial line) hands request frames to: the devices on one
// loop, a transmitter alone or several behind a multiplexer. A frame is answered by the device it
// addresses, or by none.
class Loop {
public:
    virtual ~Loop() = default;

    virtual std::optional<Reply> answer(const hart::Frame& request, hart::Medium medium) = 0;
    // The device a direct PDU, which names no address, goes to.
    [[nodiscard]] virtual hart::Address address() const = 0;
    // Successful configuration writes on the loop, wrapping at 16 bits.
    [[nodiscard]] virtual std::uint16_t configurationChanges() const = 0;

protected:
    Loop() = default;
    Loop(const Loop&) = default;
    Loop& operator=(const Loop&) = default;
    Loop(Loop&&) = default;
    Loop& operator=(Loop&&) = default;
};

class Transmitter : public Loop {
public:
    // Throws StateFileError naming the file when a state file exists but is damaged, and
    // refhost::BadInput when the path is no place for one (a folder, a FIFO, a device).
    Transmitter(const refhost::Component& component, Options options);

    // The answer to one request frame (preambles first on the serial line), or
    // silence: not addressed to us, unreadable, restarting, or a lost reply.
    std::optional<Reply> answer(hart::ByteView request, hart::Medium medium);
    std::optional<Reply> answer(const hart::Frame& request, hart::Medium medium) override;

    // The device's current value of a variable (for tests and the state file).
    [[nodiscard]] const refhost::Variant& value(const std::string& name) const;
    [[nodiscard]] std::uint8_t deviceStatus();
    [[nodiscard]] hart::Address address() const override { return address_; }
    [[nodiscard]] std::size_t responsePreambles() const;
    [[nodiscard]] bool silent() const;
    // Successful configuration writes since the device started, wrapping at 16 bits.
    [[nodiscard]] std::uint16_t configurationChanges() const override { return configurationChanges_; }
    // The audit log of the HART-IP server in front of the device: its ended sessions, oldest first, kept in the
    // state file with the configuration. Keeping them saves the state.
    [[nodiscard]] const std::vector<hart::ip::AuditRecord>& keptAudit() const { return keptAudit_; }
    void keepAudit(std::vector<hart::ip::AuditRecord> records);
    // Writes the state file now (it is also written after every change). A save that
    // fails is said on standard error and tried again at the next change.
    void saveState();
    // The state as the state file holds it, and taking such a state; std::invalid_argument names
    // what does not fit (a multiplexer keeps several devices' states in one file).
    [[nodiscard]] nlohmann::ordered_json stateJson() const;
    void restoreState(const nlohmann::ordered_json& document);

private:
    struct Outcome {
        std::uint8_t responseCode = 0;
        bool withData = true;
    };

    void loadDefaults();
    void applyIdentity();
    void loadState();
    [[nodiscard]] refhost::Variant stateValue(const std::string& name, const nlohmann::ordered_json& item) const;

    [[nodiscard]] bool addressedToUs(const hart::Frame& request) const;
    [[nodiscard]] bool carriesOurTag(const refhost::DescribedTransaction& transaction,
                                     const hart::Frame& request) const;
    [[nodiscard]] std::optional<const refhost::DescribedTransaction*> transactionFor(const hart::Frame& request,
                                                                                     std::uint8_t& refusal);
    Outcome handle(const refhost::DescribedTransaction& transaction, const hart::Frame& request);
    Outcome write(const refhost::DescribedTransaction& transaction, const std::vector<refhost::FieldValue>& fields);
    std::optional<std::uint8_t> refusal(const refhost::DescribedTransaction& transaction,
                                        const std::vector<refhost::FieldValue>& fields);
    [[nodiscard]] static std::uint8_t allowed(const refhost::DescribedTransaction& transaction,
                                              std::initializer_list<std::uint8_t> preferred);
    static bool writable(const refhost::Variable& described);
    bool writableWhenOpen(const std::string& name);
    void afterWrite(const std::vector<refhost::FieldValue>& fields,
                    const std::map<std::string, refhost::Variant>& before);
    void switchSelection(const std::map<std::string, refhost::Variant>& before);
    void resetToDefaults(const std::vector<std::string>& names);
    void restart();
    void updateMeasurement();
    [[nodiscard]] bool valid(const std::string& name);
    [[nodiscard]] refhost::Variable describe(const std::string& name);
    [[nodiscard]] std::int32_t integer(const std::string& name) const;
    [[nodiscard]] double number(const std::string& name) const;
    void set(const std::string& name, const refhost::Variant& value);
    [[nodiscard]] hart::Bytes frameBytes(const hart::Frame& reply, hart::Medium medium) const;

    Options options_;
    refhost::Session session_;
    refhost::CommandCodec codec_;
    std::map<int, std::int32_t> operations_;  // command number -> described operation
    std::map<std::string, refhost::Variant> defaults_;
    // The parameters of every selection that is not shown now, by selection key ("relay=2").
    std::map<std::string, std::map<std::string, refhost::Variant>> selections_;
    hart::Address address_;
    std::mt19937_64 random_;
    std::chrono::milliseconds silentUntil_{0};
    bool coldStart_ = true;
    bool configurationChanged_ = false;
    std::uint16_t configurationChanges_ = 0;
    std::vector<hart::ip::AuditRecord> keptAudit_;
    std::optional<float> fixedCurrent_;
    bool saturated_ = false;
    bool pvOutOfLimits_ = false;
    std::string savedState_;
};

}  // namespace sim
