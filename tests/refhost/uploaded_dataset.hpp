// The dataset an upload makes of a simulated transmitter, for the tests of
// what works on datasets.
#pragma once

#include <nlohmann/json.hpp>

#include "config/dataset.hpp"
#include "config/upload.hpp"
#include "sim/simulator_transport.hpp"
#include "sim/transmitter.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"

namespace support {

// Uploaded from a transmitter holding `configuration` over its defaults.
inline refhost::Dataset uploadFromSimulator(const nlohmann::json& configuration = nlohmann::json::object()) {
    const ScratchDirectory files;
    LoadedDevice host;
    sim::Options options;
    options.frozen = true;
    options.stateFile = files.write("state.json", nlohmann::json{{"format", 1}, {"values", configuration}}.dump());
    sim::Transmitter device(host.component, options);
    devicelink::SimulatorTransport line{device, "sim"};
    refhost::DeviceSession session{host.session, line, 0};
    const auto result = refhost::upload(host.component, host.session, session);
    refhost::Dataset dataset;
    dataset.serverName = "component";
    dataset.version = "1";
    const auto& who = session.identity();
    dataset.device = {who.manufacturerId,      who.deviceType,       who.deviceId, who.universalRevision,
                      who.transmitterRevision, who.softwareRevision, "PH-01"};
    dataset.uploadedAt = "2026-12-13T08:00:00Z";
    for (const auto& name : result.values) {
        dataset.values.emplace_back(name, host.session.variable(name).value);
    }
    dataset.notRead = result.notRead;
    return dataset;
}

// The upload from a transmitter with its defaults, made once.
inline const refhost::Dataset& uploadedDataset() {
    static const auto dataset = uploadFromSimulator();
    return dataset;
}

}  // namespace support
