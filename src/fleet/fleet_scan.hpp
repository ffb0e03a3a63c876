// Finding every device of a fleet: each gateway on a thread and a session of
// its own, the devices behind one gateway one at a time, as a loop allows.
#pragma once

#include <functional>
#include <string>

#include "device/device_session.hpp"
#include "fleet/fleet_events.hpp"
#include "fleet/fleet_file.hpp"
#include "refhost/component.hpp"
#include "refhost/session.hpp"

namespace fleet {

// A HART 5 or 6 device's expanded device type is its manufacturer id and device type, in that order.
DeviceKey keyOf(const refhost::DeviceIdentity& identity);

// Manufacturer and device type by the description's names, in hex ("0x11") where it has none.
struct IdentityNames {
    std::string manufacturer;
    std::string deviceType;
};
IdentityNames identityNames(refhost::Session& session, const refhost::DeviceIdentity& identity,
                            const std::string& language);

struct ScannedDevice {
    std::string gateway;  // its name in the fleet file
    std::string url;
    int address = 0;
    std::string tag;
    std::string tagNote;  // why there is no tag
    IdentityNames names;
    DeviceKey key;
    bool matches = false;  // the device this description is for
};

// Told as the scan goes, from the gateways' threads one call at a time.
struct FleetScanReport {
    std::function<void(const ScannedDevice& device)> found;
    // A gateway that could not be opened, or dropped part way.
    std::function<void(const std::string& gateway, const std::string& why)> failed;
};

// Scans every gateway's addresses, waiting at each as long as the link needs unless the fleet file
// gives a timeout or tries. Returns once every gateway is done; throws refhost::Interrupted when a stop
// was asked for, after every gateway stopped at its next exchange.
void scanFleet(const refhost::Component& component, const FleetPlan& plan, const std::string& language,
               const FleetScanReport& report);

}  // namespace fleet
