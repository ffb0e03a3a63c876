// A simulated transmitter on a hand-stepped clock, with a host session whose
// codec builds the requests and reads the replies, as a link would.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "refhost/codec.hpp"
#include "sim/transmitter.hpp"
#include "support/clock.hpp"
#include "support/device.hpp"

namespace support {

struct SimBench {
    // The host starts out holding the device's values, as after an upload.
    explicit SimBench(sim::Options options = {}) : device(host.component, withClock(std::move(options))) {
        for (const auto& item : host.session.model.items().inOrder()) {
            if (item->VariableView()) {
                const auto name = item->ItemRef()->Name();
                host.session.setValue(name, device.value(name));
            }
        }
    }

    sim::Options withClock(sim::Options options) {
        options.clock = time.clock();
        return options;
    }

    // Sends the transaction with the host values given (others as the host holds them); nothing when silent.
    std::optional<hart::Frame> request(int command, int transaction,
                                       const std::map<std::string, refhost::Variant>& values = {}) {
        for (const auto& [name, value] : values) {
            host.session.setValue(name, value);
        }
        return send(codec.requestFrame(codec.transaction(command, transaction), device.address()));
    }

    std::optional<hart::Frame> send(const hart::Frame& frame) {
        const auto reply = device.answer(hart::encodeFrame(frame), hart::Medium::ip);
        if (!reply) {
            return std::nullopt;
        }
        return hart::decodeFrame(reply->bytes, hart::Medium::ip);
    }

    // The response code of the exchange; -1 when the device stayed silent.
    int code(int command, int transaction, const std::map<std::string, refhost::Variant>& values = {}) {
        const auto reply = request(command, transaction, values);
        return reply ? reply->responseCode : -1;
    }

    ManualClock time;
    LoadedDevice host;
    sim::Transmitter device;
    refhost::CommandCodec codec{host.session};
};

}  // namespace support
