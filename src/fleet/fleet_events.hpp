// What polling a fleet finds out, as events: the history keeps them, the
// terminal prints them and the plant's broker publishes them. The poller
// knows nothing of who listens.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/status_severity.hpp"

namespace fleet {

using Time = std::chrono::system_clock::time_point;

// A device is who it says it is in command 0, wherever it sits: moved to
// another gateway or address, it keeps its history.
struct DeviceKey {
    std::uint16_t expandedDeviceType = 0;
    std::uint32_t deviceId = 0;  // 24 bits

    auto operator<=>(const DeviceKey&) const = default;
};

// "E1B4:3A5F21": the expanded device type and the device id in hex, the
// form a user types to name a device and the broker uses as its name.
std::string keyText(const DeviceKey& key);
// The key a text in that form names, or nothing: any case, no other form.
std::optional<DeviceKey> parseKey(std::string_view text);

struct DeviceSeen {
    DeviceKey key;
    std::string tag;
    std::string gateway;  // the gateway's device URL as the fleet file gives it
    int pollingAddress = 0;
    std::string manufacturer;  // by name
    std::string deviceType;    // by name
};

struct Alarm {
    refhost::Severity severity = refhost::Severity::failure;
    std::string variable;  // the status variable that holds the bit
    std::uint8_t mask = 0;
    std::string text;  // the description's text of the bit

    auto operator<=>(const Alarm&) const = default;
};

struct Reading {
    std::string variable;
    double value = 0.0;
    std::string unit;
};

class FleetEvents {
public:
    FleetEvents() = default;
    FleetEvents(const FleetEvents&) = delete;
    FleetEvents& operator=(const FleetEvents&) = delete;
    FleetEvents(FleetEvents&&) = delete;
    FleetEvents& operator=(FleetEvents&&) = delete;
    virtual ~FleetEvents() = default;

    // First seen, or answering again after it went silent.
    virtual void deviceSeen(const DeviceSeen& device, Time time) = 0;
    // Stopped answering, or its gateway dropped; reported once until it answers again.
    virtual void deviceSilent(const DeviceKey& device, Time time) = 0;
    // A configuration upload, as the dataset file `ddhost upload` writes.
    virtual void configurationUploaded(const DeviceKey& device, const std::string& tag, const std::string& datasetText,
                                       Time time) = 0;
    virtual void alarmRaised(const DeviceKey& device, const Alarm& alarm, Time time) = 0;
    virtual void alarmCleared(const DeviceKey& device, const Alarm& alarm, Time time) = 0;
    // The dynamic values of a status poll: measured value, temperature, loop current, percent of range.
    virtual void valuesRead(const DeviceKey& device, const std::vector<Reading>& readings, Time time) = 0;
};

}  // namespace fleet
