// The fleet file: the gateways of a plant and how often to poll their
// devices, as JSON (the format of every other file ddhost reads):
//
//   {"format": 1,
//    "poll": {"status_seconds": 10, "configuration_seconds": 300},
//    "gateways": [{"name": "north", "device": "hart-ip://10.1.0.5", "addresses": [0, "4-7"],
//                  "timeout_ms": 500, "retries": 2, "psk_identity": "...", "psk_file": "..."}]}
//
// `device` is a device URL as --device takes it; `addresses` lists polling
// addresses and ranges (default 0 to 15). Every key but `format`, `gateways`,
// a gateway's `name` and `device` may be left out. A fault is a BadInput that
// names the file, the gateway and the field.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "connect/opened_device.hpp"

namespace fleet {

struct Gateway {
    std::string name;
    devicelink::LinkOptions link;  // the device URL with its timeout, tries and key
    bool timeoutGiven = false;     // a scan waits as long as the link needs unless the file says otherwise
    bool retriesGiven = false;
    std::vector<std::uint8_t> addresses;  // polled in this order
};

struct PollPlan {
    std::chrono::milliseconds status{std::chrono::seconds(10)};
    // How often the configuration is checked for a change the status bits may not show (another host
    // reset "configuration changed" already, or changed the tag).
    std::chrono::milliseconds configuration{std::chrono::minutes(5)};
};

struct FleetPlan {
    std::vector<Gateway> gateways;
    PollPlan poll;
};

// The fleet of the file at `path`; BadInput naming the file, the gateway and the field.
FleetPlan readFleet(const std::string& path);
// The fleet a document describes; `source` names it in errors.
FleetPlan fleetFrom(const nlohmann::json& document, const std::string& source);

}  // namespace fleet
