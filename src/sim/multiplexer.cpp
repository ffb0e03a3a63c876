/*
 * Keeps several simulated transmitters behind one loop and shares one state file among them. The
 * constructor gives each device its own identity and fault seed, loads the file and writes it
 * back. answer offers a request to each device in address order until one replies. It then
 * refreshes the stored state of the device that replied and of any device whose change counter
 * moved, and saves. fileJson merges states_ with otherDevices_, the entries for addresses beyond
 * this run's count, and saveState writes only when that text differs from savedText_.
 */
#include "sim/multiplexer.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "refhost/bad_input.hpp"
#include "refhost/json_file.hpp"
#include "refhost/output_file.hpp"

namespace sim {

namespace {

using json = nlohmann::ordered_json;

// Device ids are kept to 24 bits, so the sum wraps: a base of 0xFFFFFF at address 1 gives 0.
constexpr std::uint32_t deviceIdMask = 0xFFFFFF;

// The polling address a key of "devices" names, or nothing when it names none.
std::optional<int> addressKey(const std::string& key) {
    constexpr std::size_t mostDigits = 2;
    if (key.empty() || key.size() > mostDigits ||
        !std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    const int address = std::stoi(key);
    // A key must be one or two digits below 64 with no leading zero. For example, "7" gives 7,
    // "07" fails the round trip through to_string, and "64" is out of range.
    if (address >= mostMultiplexedDevices || std::to_string(address) != key) {
        return std::nullopt;
    }
    return address;
}

}  // namespace

Identity multiplexedIdentity(const Identity& base, int address, int count) {
    if (count == 1) {
        return base;
    }
    auto identity = base;
    identity.pollingAddress = static_cast<std::uint8_t>(address);
    identity.deviceId = (base.deviceId + static_cast<std::uint32_t>(address)) & deviceIdMask;
    constexpr std::size_t digits = 3;
    const auto number = std::to_string(address + 1);
    // For example, address 4 gives number "5", padded to "PH-005".
    identity.tag = "PH-" + std::string(digits - std::min(digits, number.size()), '0') + number;
    return identity;
}

Multiplexer::Multiplexer(const refhost::Component& component, const Options& options, int count)
    : stateFile_(options.stateFile) {
    if (count < 1 || count > mostMultiplexedDevices) {
        throw std::invalid_argument("a multiplexer serves 1 to 64 devices, not " + std::to_string(count));
    }
    for (int address = 0; address < count; ++address) {
        auto own = options;
        own.identity = multiplexedIdentity(options.identity, address, count);
        // Adding the address gives each device a seed of its own.
        own.faults.seed = options.faults.seed + static_cast<std::uint64_t>(address);
        own.stateFile.clear();  // the multiplexer keeps every device in one file
        devices_.push_back(std::make_unique<Transmitter>(component, std::move(own)));
    }
    const bool loaded = loadState();
    for (const auto& device : devices_) {
        states_.push_back(device->stateJson());
    }
    // States are gathered after loading, so they hold the restored values. savedText_ is set only
    // when a file was read, so the save that follows writes only if the result differs from the
    // file, and it always creates a missing file.
    if (loaded) {
        savedText_ = fileJson().dump(1);
    }
    saveState();
}

bool Multiplexer::loadState() {
    if (stateFile_.empty()) {
        return false;
    }
    // A folder, a FIFO or a device is refused before it is read (a FIFO would never end).
    static_cast<void>(refhost::outputTarget(stateFile_));
    std::error_code missing;
    if (!std::filesystem::exists(stateFile_, missing)) {
        return false;
    }
    json document;
    try {
        document = refhost::readJsonFile(stateFile_);
    } catch (const refhost::BadInput& error) {
        throw StateFileError(std::string("state file: ") + error.what());
    }
    const auto fail = [&](const std::string& why) { return StateFileError("state file " + stateFile_ + ": " + why); };
    // A document with no "devices" key, including one that is not an object, is restored into the
    // device at address 0 as a single transmitter's state.
    if (!document.is_object() || !document.contains("devices")) {
        try {
            devices_.front()->restoreState(document);
        } catch (const std::invalid_argument& error) {
            throw fail(error.what());
        }
        return true;
    }
    const auto& kept = document["devices"];
    if (document.size() != 2 || document.value("format", json()) != 1 || !kept.is_object()) {
        throw fail(R"(not a simulator state of several devices (format 1 with "devices" by polling address))");
    }
    for (const auto& [key, state] : kept.items()) {
        const auto address = addressKey(key);
        if (!address) {
            throw fail("\"devices\" holds " + refhost::quotedText(key) + ", which is no polling address (0 to 63)");
        }
        // Addresses beyond this run's count are kept as read so that fileJson writes them back.
        if (static_cast<std::size_t>(*address) >= devices_.size()) {
            otherDevices_[key] = state;
            continue;
        }
        try {
            devices_[static_cast<std::size_t>(*address)]->restoreState(state);
        } catch (const std::invalid_argument& error) {
            throw fail("the device at address " + key + ": " + error.what());
        }
    }
    return true;
}

json Multiplexer::fileJson() const {
    // One device with no stored extras keeps the single-transmitter form of the file.
    if (devices_.size() == 1 && otherDevices_.empty()) {
        return states_.front();
    }
    json kept = json::object();
    // Walking the addresses in order writes keys numerically ("2" before "10") into the ordered
    // json.
    for (std::size_t address = 0; address < mostMultiplexedDevices; ++address) {
        const auto key = std::to_string(address);
        if (address < states_.size()) {
            kept[key] = states_[address];
        } else if (otherDevices_.contains(key)) {
            kept[key] = otherDevices_[key];
        }
    }
    return {{"format", 1}, {"devices", kept}};
}

std::optional<Reply> Multiplexer::answer(const hart::Frame& request, hart::Medium medium) {
    std::optional<Reply> reply;
    std::size_t answering = 0;
    std::vector<std::uint16_t> changesBefore;
    changesBefore.reserve(devices_.size());
    for (const auto& device : devices_) {
        changesBefore.push_back(device->configurationChanges());
    }
    // The loop stops at the first device that replies, leaving answering one past its index. For
    // example, a reply from address 2 leaves 3, which address + 1 == answering picks out below.
    for (; answering < devices_.size() && !reply; ++answering) {
        reply = devices_[answering]->answer(request, medium);
    }
    if (stateFile_.empty()) {
        return reply;
    }
    // A device that took a write keeps it even when its reply was lost.
    for (std::size_t address = 0; address < devices_.size(); ++address) {
        if ((reply && address + 1 == answering) ||
            devices_[address]->configurationChanges() != changesBefore[address]) {
            states_[address] = devices_[address]->stateJson();
        }
    }
    saveState();
    return reply;
}

std::uint16_t Multiplexer::configurationChanges() const {
    std::uint16_t changes = 0;
    for (const auto& device : devices_) {
        // The sum is cast to 16 bits, so it wraps modulo 65536.
        changes = static_cast<std::uint16_t>(changes + device->configurationChanges());
    }
    return changes;
}

void Multiplexer::keepAudit(std::vector<hart::ip::AuditRecord> records) {
    devices_.front()->keepAudit(std::move(records));
    // The audit log lives in device 0's state, so that state is refreshed before saving.
    states_.front() = devices_.front()->stateJson();
    saveState();
}

void Multiplexer::saveState() {
    if (stateFile_.empty()) {
        return;
    }
    auto text = fileJson().dump(1);
    if (text == savedText_) {
        return;
    }
    try {
        refhost::replaceFile(stateFile_, text + "\n");
    } catch (const std::runtime_error& error) {
        // A message is printed only when the error text changes, so a failure that repeats is
        // reported once; a later success clears it and reports the recovery.
        if (saveProblem_ != error.what()) {
            saveProblem_ = error.what();
            std::cerr << (devices_.size() == 1
                              ? "the simulated device's state is not saved (tried again at its next change): "
                              : "the simulated devices' state is not saved (tried again at the next change): ")
                      << saveProblem_ << std::endl;
        }
        return;
    }
    savedText_ = std::move(text);
    if (!saveProblem_.empty()) {
        saveProblem_.clear();
        std::cerr << (devices_.size() == 1 ? "the simulated device's" : "the simulated devices'")
                  << " state is saved again in " << stateFile_ << std::endl;
    }
}

}  // namespace sim
