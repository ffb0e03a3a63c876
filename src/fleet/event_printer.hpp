// The terminal's face of polling a fleet: one line per event as it comes
// (with JSON, one object a line), and at the end a summary of every device
// by gateway: when it was last seen, its alarms and its last configuration
// upload. Labels, units and the severities' titles are those every other
// command shows.
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "fleet/fleet_events.hpp"
#include "refhost/component.hpp"
#include "refhost/display.hpp"
#include "refhost/session.hpp"

namespace fleet {

// "2026-12-14T10:21:47.284Z"
std::string utcText(Time time);

class EventPrinter final : public FleetEvents {
public:
    EventPrinter(std::ostream& out, const refhost::Component& component, const std::string& language, bool json);

    void deviceSeen(const DeviceSeen& device, Time time) override;
    void deviceSilent(const DeviceKey& device, Time time) override;
    void configurationUploaded(const DeviceKey& device, const std::string& tag, const std::string& datasetText,
                               Time time) override;
    void alarmRaised(const DeviceKey& device, const Alarm& alarm, Time time) override;
    void alarmCleared(const DeviceKey& device, const Alarm& alarm, Time time) override;
    void valuesRead(const DeviceKey& device, const std::vector<Reading>& readings, Time time) override;

    void printSummary();

private:
    struct Known {
        DeviceSeen seen;
        Time lastSeen;
        bool silent = false;
        std::set<Alarm> alarms;
        std::optional<Time> lastUpload;
    };
    // "2A4D:0A13EC PH-001": the key, and the tag where the device is known.
    [[nodiscard]] std::string named(const DeviceKey& device) const;
    void line(Time time, const std::string& what, const std::string& text);
    void alarmLine(const DeviceKey& device, const Alarm& alarm, Time time, bool raised);

    std::ostream& out_;
    bool json_;
    refhost::Session session_;
    refhost::ValueFormatter formatter_;
    std::map<DeviceKey, Known> devices_;
};

}  // namespace fleet
