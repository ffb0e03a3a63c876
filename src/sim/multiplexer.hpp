// Several simulated transmitters behind one HART-IP server, as a multiplexer
// presents the devices on its loops: polling addresses 0 to N-1, each device
// with its own identity, configuration and state. A request goes to the
// device it addresses; an address with no device stays silent, as on a loop.
//
// The state file keeps every device. One device alone keeps the file of a
// single transmitter, as it always was; several keep theirs under "devices",
// by polling address, each in that same form:
//   {"format": 1, "devices": {"0": {...}, "1": {...}}}
// A single transmitter's file is taken as the device at address 0, and the
// devices of the file beyond this run's are written back as they were.
#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/transmitter.hpp"

namespace sim {

inline constexpr int mostMultiplexedDevices = 64;

// The identity of the device at `address` of `count`: the base device id plus the address, and tags
// "PH-001", "PH-002", ...; one device alone keeps the base identity.
Identity multiplexedIdentity(const Identity& base, int address, int count);

class Multiplexer : public Loop {
public:
    // `count` devices (1 to 64) from `options`, each with its multiplexed identity. Throws StateFileError
    // naming the file and the device when the state file does not read, and refhost::BadInput when its
    // path is no place for one.
    Multiplexer(const refhost::Component& component, const Options& options, int count);

    std::optional<Reply> answer(const hart::Frame& request, hart::Medium medium) override;
    [[nodiscard]] hart::Address address() const override { return devices_.front()->address(); }
    [[nodiscard]] std::uint16_t configurationChanges() const override;

    [[nodiscard]] std::size_t size() const { return devices_.size(); }
    [[nodiscard]] Transmitter& device(std::size_t pollingAddress) { return *devices_.at(pollingAddress); }
    // The server's audit log, kept with the device at address 0.
    [[nodiscard]] const std::vector<hart::ip::AuditRecord>& keptAudit() const { return devices_.front()->keptAudit(); }
    void keepAudit(std::vector<hart::ip::AuditRecord> records);
    // Writes the state file when a device's state changed; a failed save is said on standard error once.
    void saveState();

private:
    // Whether there was a file to read.
    bool loadState();
    [[nodiscard]] nlohmann::ordered_json fileJson() const;

    std::string stateFile_;
    std::vector<std::unique_ptr<Transmitter>> devices_;
    std::vector<nlohmann::ordered_json> states_;                              // each device's state as last looked at
    nlohmann::ordered_json otherDevices_ = nlohmann::ordered_json::object();  // in the file, not in this run
    std::string savedText_;
    std::string saveProblem_;
};

}  // namespace sim
