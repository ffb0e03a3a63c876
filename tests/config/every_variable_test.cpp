// Every variable a plain read carries, read and written back one at a time
// against the simulated transmitter in several configurations: a variable
// that is valid on the device gives its value and takes it back; one that is
// not says why it has no value; neither fails because of another variable.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/write.hpp"
#include "device/connected_device.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/relations.hpp"
#include "sim/simulator_transport.hpp"
#include "support/clock.hpp"
#include "support/device.hpp"
#include "support/dialog.hpp"
#include "support/scratch.hpp"

namespace {

using refhost::Variant;

// What the plain reads carry after the status, each name once.
std::vector<std::string> plainlyReadable(const refhost::CommandCodec& codec) {
    std::vector<std::string> names;
    for (const auto* read : refhost::plainReadsOf(codec, false)) {
        for (auto field = read->reply.fields.begin() + hart::statusSize; field != read->reply.fields.end(); ++field) {
            if (!field->isConstant && !field->info &&
                std::find(names.begin(), names.end(), field->variable) == names.end()) {
                names.push_back(field->variable);
            }
        }
    }
    return names;
}

// A simulated transmitter, open for writes, started with `configuration` over its defaults.
struct Configured {
    explicit Configured(const nlohmann::json& configuration) : device(host.component, options(configuration)) {}

    sim::Options options(const nlohmann::json& configuration) {
        sim::Options options;
        options.frozen = true;
        options.openLock = true;
        options.clock = time.clock();
        options.stateFile = files.write("state.json", nlohmann::json{{"format", 1}, {"values", configuration}}.dump());
        return options;
    }

    // Whether the description holds the variable valid under the device's values, on a session of its
    // own: what a plain read carries as the device has it, the rest at the description's defaults.
    bool validOnDevice(const std::string& name) {
        for (const auto& other : readable) {
            oracle.session.setValue(other, device.value(other));
        }
        host::Ref<host::IDDVariable> probe = oracle.session.model.objects().newVariable();
        return oracle.dataModel().ComputeVarValidity(oracle.session.kernel, oracle.session.model, name, probe) !=
               host::False;
    }
    // The values the device gives with the plain reads that carry the variable, asked directly; none
    // when it refuses every such read.
    std::vector<Variant> deviceGives(const std::string& name) {
        std::vector<Variant> given;
        const refhost::CommandCodec codec(oracle.session);
        for (const auto* read : refhost::plainReadsOf(codec, false)) {
            if (!refhost::carriedVariables(*read).contains(name)) {
                continue;
            }
            const auto reply =
                device.answer(hart::encodeFrame(codec.requestFrame(*read, device.address())), hart::Medium::ip);
            if (!reply) {
                continue;
            }
            const auto frame = hart::decodeFrame(reply->bytes, hart::Medium::ip);
            try {
                for (const auto& field :
                     refhost::CommandCodec::readReply(*read, frame.responseCode, frame.deviceStatus, frame.data)
                         .fields) {
                    if (!field.field->isConstant && field.field->variable == name) {
                        given.push_back(field.value);
                    }
                }
            } catch (const refhost::ReplyError&) {
                // An error-only reply: the device refused this read.
            }
        }
        return given;
    }

    support::ScratchDirectory files;
    support::ManualClock time;
    support::LoadedDevice host;
    support::LoadedDevice oracle;
    sim::Transmitter device;
    devicelink::SimulatorTransport transport{device, "sim"};
    std::vector<std::string> readable = plainlyReadable(refhost::CommandCodec(host.session));
};

const std::vector<std::pair<std::string, nlohmann::json>> configurations{
    {"default (pH, output 1)", nlohmann::json::object()},
    {"ORP", {{"manu_mode", 1}}},
    {"output 2 for temperature", {{"manu_output_select_output", 1}, {"manu_output2_select_unit", 0}}},
    {"output 2 for the measurement", {{"manu_output_select_output", 1}, {"manu_output2_select_unit", 1}}},
    {"output 2 off", {{"manu_output_select_output", 1}, {"manu_output2_select_unit", 2}}},
    {"output simulated", {{"manu_output_select_type", 1}}},
    {"relay 3 of 4", {{"manu_relay_number", 4}, {"manu_relay_select_relay", 2}}},
};

TEST(EveryVariable, ReadsWhereValidAndSaysWhyNotElsewhere) {
    for (const auto& [what, configuration] : configurations) {
        SCOPED_TRACE(what);
        Configured unit(configuration);
        const auto units = refhost::unitVariables(unit.host.session);
        std::size_t valid = 0;
        std::size_t invalid = 0;
        std::size_t refused = 0;
        for (const auto& name : unit.readable) {
            SCOPED_TRACE(name);
            refhost::DeviceSession device(unit.host.session, unit.transport, 0, {}, unit.time.hostClock());
            device.connect();
            refhost::VariablesRead outcome;
            try {
                outcome = refhost::readVariables(device, {name}, units);
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
                continue;
            }
            const auto why = outcome.notRead.contains(name) ? outcome.notRead.at(name) : "";
            if (!unit.validOnDevice(name)) {
                ++invalid;
                EXPECT_TRUE(outcome.read.empty());
                EXPECT_EQ(why, "not valid with the device's current settings");
            } else if (const auto given = unit.deviceGives(name); given.empty()) {
                // Valid, but every read that carries it carries something the device holds invalid.
                ++refused;
                EXPECT_TRUE(outcome.read.empty());
                EXPECT_NE(why.find("the device refused command"), std::string::npos) << why;
            } else {
                ++valid;
                EXPECT_EQ(outcome.read, std::vector<std::string>{name}) << why;
                // One of what the device gives: two reads may carry it from different places.
                const auto& held = unit.host.session.variable(name).value;
                EXPECT_NE(std::find(given.begin(), given.end(), held), given.end())
                    << refhost::valueText(held) << " is not what the device gives";
            }
        }
        EXPECT_GT(valid, 0U);
        EXPECT_GT(invalid + refused, 0U) << "every configuration leaves something invalid";
    }
}

// Write-backs that fail today, each with the text of its failure: the simulator keeps a temperature
// range for output 2 after it is switched to the measurement, and refuses output settings while the
// output is simulated although the description offers them as writable. A case that starts to pass,
// or fails in another way, fails the test.
struct KnownFailure {
    std::string configuration;
    std::string variable;
    std::string text;
};
const std::vector<KnownFailure> knownFailures{
    {"output 2 for the measurement", "manu_output_lin_high_temp", "must be from -2.00 to 16.00, not 100.0"},
    {"output simulated", "manu_output_select_output", "Access restricted"},
    {"output simulated", "manu_output_select_type", "Access restricted"},
};

TEST(EveryVariable, TakesItsOwnValueBackWhereValidAndWritable) {
    std::size_t knownSeen = 0;
    for (const auto& [what, configuration] : configurations) {
        SCOPED_TRACE(what);
        Configured unit(configuration);
        const refhost::CommandCodec codec(unit.host.session);
        std::size_t written = 0;
        for (const auto& name : unit.readable) {
            const auto given = unit.deviceGives(name);
            if (!unit.validOnDevice(name) || given.empty()) {
                continue;
            }
            const auto described = unit.oracle.session.describeVariable(name);
            const auto write = described->handling.find(host::handlingWrite);
            if (write == described->handling.end() || write->second == host::False) {
                continue;
            }
            try {
                static_cast<void>(refhost::writePlan(codec, {name}));
            } catch (const refhost::BadInput&) {
                continue;  // no write command carries it
            }
            SCOPED_TRACE(name);
            const auto& before = given.front();
            refhost::DeviceSession device(unit.host.session, unit.transport, 0, {}, unit.time.hostClock());
            std::vector<std::string> notices;
            refhost::ConnectedDevice methods(device, [&](const std::string& notice) { notices.push_back(notice); });
            support::AnsweringDialog dialog;
            const auto known = std::find_if(knownFailures.begin(), knownFailures.end(), [&](const auto& failure) {
                return failure.configuration == what && failure.variable == name;
            });
            try {
                // The value as a dataset holds it.
                const refhost::UserValue same = nlohmann::json::parse(refhost::toJson(before).dump());
                refhost::writeValues(device, methods, dialog, {{name, same}});
                ++written;
                EXPECT_EQ(known, knownFailures.end()) << "a known failure no longer fails: take it off the list";
            } catch (const std::exception& error) {
                if (known == knownFailures.end()) {
                    ADD_FAILURE() << error.what();
                    continue;
                }
                EXPECT_NE(std::string(error.what()).find(known->text), std::string::npos) << error.what();
                ++knownSeen;
                continue;
            }
            EXPECT_EQ(unit.deviceGives(name), given);
            EXPECT_TRUE(notices.empty()) << notices.front();
        }
        EXPECT_GT(written, 10U);
    }
    EXPECT_EQ(knownSeen, knownFailures.size());
}

}  // namespace
