// Every variable a plain read carries, read and written back one at a time
// against the simulated transmitter in several configurations: a variable
// that is valid on the device gives its value and takes it back; one that is
// not says why it has no value; neither fails because of another variable.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "link/simulator_transport.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/connected_device.hpp"
#include "refhost/relations.hpp"
#include "refhost/write.hpp"
#include "support/clock.hpp"
#include "support/device.hpp"
#include "support/dialog.hpp"
#include "support/scratch.hpp"

namespace {

using refhost::Variant;

// A simulated transmitter, open for writes, started with `configuration` over its defaults.
struct Configured {
    // options runs during construction and uses files and time, which are declared before device
    // and so already exist, as does host, whose component device takes.
    explicit Configured(const nlohmann::json& configuration) : device(host.component, options(configuration)) {}

    sim::Options options(const nlohmann::json& configuration) {
        sim::Options options;
        options.frozen = true;
        options.openLock = true;
        options.clock = time.clock();
        // The configuration reaches the simulator as a format 1 state file whose values override
        // the device defaults.
        options.stateFile = files.write("state.json", nlohmann::json{{"format", 1}, {"values", configuration}}.dump());
        return options;
    }

    // Whether the description holds the variable valid under the device's values, on a session of its own.
    bool validOnDevice(const std::string& name) {
        // Copies every variable's device value into the oracle session first, so validity is
        // judged on the device's configuration while the host session under test stays untouched.
        for (const auto& item : oracle.session.model.items().inOrder()) {
            if (item->VariableView()) {
                const auto other = item->ItemRef()->Name();
                oracle.session.setValue(other, device.value(other));
            }
        }
        // A fresh probe variable receives the computation; any result other than host::False
        // counts as valid.
        host::Ref<host::IDDVariable> probe = oracle.session.model.objects().newVariable();
        return oracle.dataModel().ComputeVarValidity(oracle.session.kernel, oracle.session.model, name, probe) !=
               host::False;
    }

    support::ScratchDirectory files;
    support::ManualClock time;
    support::LoadedDevice host;
    support::LoadedDevice oracle;
    sim::Transmitter device;
    devicelink::SimulatorTransport transport{device, "sim"};
};

// Each entry names a configuration and the device values it sets; the empty object keeps every
// default.
const std::vector<std::pair<std::string, nlohmann::json>> configurations{
    {"default (pH, output 1)", nlohmann::json::object()},
    {"ORP", {{"manu_mode", 1}}},
    {"output 2 for temperature", {{"manu_output_select_output", 1}, {"manu_output2_select_unit", 0}}},
    {"output 2 for the measurement", {{"manu_output_select_output", 1}, {"manu_output2_select_unit", 1}}},
    {"output 2 off", {{"manu_output_select_output", 1}, {"manu_output2_select_unit", 2}}},
    {"output simulated", {{"manu_output_select_type", 1}}},
    {"relay 3 of 4", {{"manu_relay_number", 4}, {"manu_relay_select_relay", 2}}},
};

// Collects the variables carried by the plain reads, each name once, in the order first seen.
std::vector<std::string> plainlyReadable(const refhost::CommandCodec& codec) {
    std::vector<std::string> names;
    for (const auto* read : refhost::plainReadsOf(codec, false)) {
        for (const auto& name : refhost::carriedVariables(*read)) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
    }
    return names;
}

TEST(EveryVariable, ReadsWhereValidAndSaysWhyNotElsewhere) {
    for (const auto& [what, configuration] : configurations) {
        SCOPED_TRACE(what);
        Configured unit(configuration);
        const auto units = refhost::unitVariables(unit.host.session);
        std::size_t valid = 0;
        std::size_t invalid = 0;
        for (const auto& name : plainlyReadable(refhost::CommandCodec(unit.host.session))) {
            SCOPED_TRACE(name);
            // A fresh session, connected anew for each variable, keeps each read independent of
            // the variables read before it.
            refhost::DeviceSession device(unit.host.session, unit.transport, 0, {}, unit.time.hostClock());
            device.connect();
            refhost::VariablesRead outcome;
            try {
                // An exception fails only this variable; the loop goes on with the next.
                outcome = refhost::readVariables(device, {name}, units);
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
                continue;
            }
            if (unit.validOnDevice(name)) {
                ++valid;
                EXPECT_EQ(outcome.read, std::vector<std::string>{name});
                EXPECT_EQ(unit.host.session.variable(name).value, unit.device.value(name));
            } else {
                ++invalid;
                EXPECT_TRUE(outcome.read.empty());
                // ASSERT ends this configuration if the name is missing, since at() below would
                // throw.
                ASSERT_TRUE(outcome.notRead.contains(name));
                EXPECT_FALSE(outcome.notRead.at(name).empty());
            }
        }
        EXPECT_GT(valid, 0U);
        // Both counts must be positive in every configuration, so each one exercises both
        // branches.
        EXPECT_GT(invalid, 0U) << "every configuration leaves something invalid";
    }
}

TEST(EveryVariable, TakesItsOwnValueBackWhereValidAndWritable) {
    for (const auto& [what, configuration] : configurations) {
        SCOPED_TRACE(what);
        Configured unit(configuration);
        const refhost::CommandCodec codec(unit.host.session);
        std::size_t written = 0;
        for (const auto& name : plainlyReadable(codec)) {
            // Only variables that are valid on the device, writable by the description's handling
            // and carried by some write command are tried.
            if (!unit.validOnDevice(name)) {
                continue;
            }
            const auto described = unit.oracle.session.describeVariable(name);
            const auto write = described->handling.find(host::handlingWrite);
            if (write == described->handling.end() || write->second == host::False) {
                continue;
            }
            try {
                // The plan itself is discarded; only whether writePlan throws matters.
                static_cast<void>(refhost::writePlan(codec, {name}));
            } catch (const refhost::BadInput&) {
                continue;  // no write command carries it
            }
            SCOPED_TRACE(name);
            // The device's own value is written back unchanged, so afterwards the device must
            // still hold it.
            const auto before = unit.device.value(name);
            refhost::DeviceSession device(unit.host.session, unit.transport, 0, {}, unit.time.hostClock());
            std::vector<std::string> notices;
            // Every notice from ConnectedDevice is collected; any notice counts as a failure
            // below.
            refhost::ConnectedDevice methods(device, [&](const std::string& notice) { notices.push_back(notice); });
            support::AnsweringDialog dialog;
            try {
                refhost::writeValues(device, methods, dialog, {{name, refhost::toJson(before)}});
                ++written;
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
            EXPECT_EQ(unit.device.value(name), before);
            // The streamed notices.front() is evaluated only when the expectation fails, that is,
            // only when notices is non-empty.
            EXPECT_TRUE(notices.empty()) << notices.front();
        }
        // More than ten writes per configuration keep the test from passing by skipping nearly
        // every variable.
        EXPECT_GT(written, 10U);
    }
}

}  // namespace
