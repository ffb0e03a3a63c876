// The command codec on two replies the host reads most: command 3 (the
// dynamic variables, five fields) and command 144 (one member of the
// variable array, here a FLOAT). Encoding builds the reply's data from the
// session's values and the frame around it; decoding parses the frame and
// stores the values. One iteration is one frame.
#include <benchmark/benchmark.h>

#include "hart/frame.hpp"
#include "refhost/codec.hpp"
#include "refhost/component.hpp"
#include "refhost/session.hpp"

namespace {

struct CodecDevice {
    CodecDevice() {
        session.registerAll();
        session.describeRegisteredItems();
        session.setValue("response_code", std::int32_t{0});
        session.setValue("device_status", std::int32_t{0x40});
        session.setValue("meas_analog_value", 12.5f);
        session.setValue("meas_value_units", std::int32_t{59});
        session.setValue("manu_meas_value_main", 7.25f);
        session.setValue("unit_deg", std::int32_t{32});
        session.setValue("manu_meas_value_temperature", 25.0f);
        session.setValue("device_id", std::int32_t{0x0A13EC});
        codec = std::make_unique<refhost::CommandCodec>(session);
    }
    refhost::Component component{DD_COMPONENT_PATH};
    refhost::Session session{component};
    std::unique_ptr<refhost::CommandCodec> codec;
};

CodecDevice& device() {
    static CodecDevice loaded;
    return loaded;
}

hart::Frame replyFrame(const refhost::CommandCodec& codec, const refhost::DescribedTransaction& transaction,
                       const hart::Address& address) {
    const auto bytes = codec.encodeReply(transaction);
    hart::Frame frame;
    frame.type = hart::FrameType::reply;
    frame.address = address;
    frame.command = static_cast<std::uint8_t>(transaction.command);
    frame.responseCode = bytes[0];
    frame.deviceStatus = bytes[1];
    frame.data.assign(bytes.begin() + 2, bytes.end());
    return frame;
}

void encodeReply(benchmark::State& state, int command, int transaction) {
    auto& d = device();
    const auto& described = d.codec->transaction(command, transaction);
    const auto address = refhost::describedDeviceAddress(d.session);
    for (auto _ : state) {
        benchmark::DoNotOptimize(hart::encodeFrame(replyFrame(*d.codec, described, address), 5));
    }
}

void decodeReply(benchmark::State& state, int command, int transaction) {
    auto& d = device();
    const auto& described = d.codec->transaction(command, transaction);
    const auto address = refhost::describedDeviceAddress(d.session);
    const auto request = d.codec->requestFrame(described, address);
    const auto wire = hart::encodeFrame(replyFrame(*d.codec, described, address), 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.codec->takeReply(described, request, wire, hart::Medium::serial));
    }
}

BENCHMARK_CAPTURE(encodeReply, command3, 3, 0);
BENCHMARK_CAPTURE(decodeReply, command3, 3, 0);
BENCHMARK_CAPTURE(encodeReply, command144_transaction257, 144, 257);
BENCHMARK_CAPTURE(decodeReply, command144_transaction257, 144, 257);

}  // namespace
