// Our frames against an independent decoder: requests and replies of the
// universal commands, wrapped in HART-IP token-passing PDUs, written into a
// capture with text2pcap and read back with tshark's HART-IP dissector.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "hart/hart_ip.hpp"
#include "refhost/codec.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"
#include "support/shell.hpp"

namespace {

using hart::Bytes;
using hart::Frame;
using json = nlohmann::json;
using Fields = std::map<std::string, std::string>;
using support::installed;
using support::quoted;
using support::run;

// Every field tshark shows in the HART-IP layer, nested trees flattened.
void flatten(const json& tree, Fields& fields) {
    // Recurses into objects and keeps only string values. Arrays, numbers and other types are
    // dropped, and a key seen again overwrites the earlier value.
    for (const auto& [key, value] : tree.items()) {
        if (value.is_object()) {
            flatten(value, fields);
        } else if (value.is_string()) {
            fields[key] = value.get<std::string>();
        }
    }
}

// Lowercases toHex's output to match tshark's spelling. The unsigned char cast keeps std::tolower
// defined for bytes above 0x7F.
std::string lowerHex(hart::ByteView bytes, const char* separator = ":") {
    auto text = hart::toHex(bytes, separator);
    for (auto& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// For example, 59 gives "0x3b", the form tshark uses for single bytes.
std::string hexByte(std::uint8_t value) { return "0x" + lowerHex(Bytes{value}); }

// The values every frame is built from; each float is exact in single precision.
const std::map<std::string, refhost::Variant>& deviceValues() {
    // Built once on first call. The floats were chosen to be exact in single precision, so
    // tshark's decimal text can be compared as written.
    static const std::map<std::string, refhost::Variant> values{
        {"response_code", std::int32_t{0}},
        {"device_status", std::int32_t{0x40}},
        {"manufacturer_id", std::int32_t{42}},
        {"device_type", std::int32_t{77}},
        {"request_preambles", std::int32_t{5}},
        {"universal_revision", std::int32_t{5}},
        {"transmitter_revision", std::int32_t{2}},
        {"software_revision", std::int32_t{3}},
        {"hardware_revision", std::int32_t{5}},
        {"physical_signaling_code", std::int32_t{1}},
        {"device_flags", std::int32_t{0}},
        {"device_id", std::int32_t{0x0A13EC}},
        {"meas_value_units", std::int32_t{59}},
        {"manu_meas_value_main", 7.25f},
        {"meas_analog_value", 12.5f},
        {"meas_percent_range", 53.125f},
        {"unit_deg", std::int32_t{32}},
        {"manu_meas_value_temperature", 25.0f},
        {"polling_address", std::int32_t{3}},
        {"tag", "PH-101"},
        {"message", "CHECK PROBE EVERY MONTH"},
        {"descriptor", "BASIN 4 OUTLET"},
        {"date", "2026-12-01"},
        {"meas_sensor_serial_number", std::int32_t{4711}},
        {"meas_sensor_units", std::int32_t{59}},
        {"meas_upper_sensor_limit", 14.0f},
        {"meas_lower_sensor_limit", 0.0f},
        {"meas_minimum_span", 1.0f},
        {"meas_alarm_select", std::int32_t{0}},
        {"meas_transfer_function", std::int32_t{0}},
        {"meas_upper_range_value", 14.0f},
        {"meas_lower_range_value", 0.0f},
        {"meas_damping_value", 2.0f},
        {"write_protect", std::int32_t{0}},
        {"private_label_distributor", std::int32_t{42}},
        {"final_assembly_number", std::int32_t{9}},
        {"xmtr_specific_status_0", std::int32_t{1}},
        {"xmtr_specific_status_1", std::int32_t{2}},
        {"xmtr_specific_status_2", std::int32_t{3}},
        {"xmtr_specific_status_3", std::int32_t{4}},
    };
    return values;
}

// The fields tshark decodes from our data, as tshark writes them. The requests of the
// write commands 17 to 19 carry what their replies carry and are decoded alike.
Fields expectedDataFields(int command, const refhost::Session& session, const Frame& reply) {
    // Returns a numeric variable from the session as decimal text.
    const auto integer = [&](const char* name) {
        return std::to_string(static_cast<long>(*session.variable(name).value.number()));
    };
    // Pads a text variable with spaces to its field width, as tshark shows it: "PH-101" at width 8
    // becomes "PH-101" followed by two spaces.
    const auto text = [&](const char* name, std::size_t width) {
        auto value = session.variable(name).value.get<std::string>();
        value.resize(width, ' ');
        return value;
    };
    // Returns a slice of the reply's data as colon-separated lowercase hex.
    const auto bytes = [&](std::size_t offset, std::size_t length) {
        return lowerHex(hart::ByteView(reply.data).subspan(offset, length));
    };
    // Commands 0 and 11 share one reply layout, as do 12 and 17, 13 and 18, and 16 and 19.
    switch (command) {
        case 0:
        case 11:
            return {
                {"hart_ip.pt.rsp.expansion_code", "254"},
                {"hart_ip.pt.rsp.expanded_device_type", "0x" + lowerHex(hart::ByteView(reply.data).subspan(1, 2), "")},
                {"hart_ip.pt.rsp.req_min_preambles", integer("request_preambles")},
                {"hart_ip.pt.rsp.hart_univ_rev", integer("universal_revision")},
                {"hart_ip.pt.rsp.device_rev", integer("transmitter_revision")},
                {"hart_ip.pt.rsp.software_rev", integer("software_revision")},
                {"hart_ip.pt.rsp.hardrev_and_physical_signal", "0x29"},  // revision 5, signaling code 1
                {"hart_ip.pt.rsp.flags", "0x00"},
                {"hart_ip.pt.rsp.device_id", "0a:13:ec"}};
        case 1:
            return {{"hart_ip.pt.rsp.pv_units", integer("meas_value_units")}, {"hart_ip.pt.rsp.pv", "7.25"}};
        case 2:
            return {{"hart_ip.pt.rsp.pv_loop_current", "12.5"}, {"hart_ip.pt.rsp.pv_percent_range", "53.125"}};
        case 12:
        case 17:
            return {{"hart_ip.pt.rsp.message", text("message", 32)}};
        case 13:
        case 18:
            // The date 2026-12-01 is expected as day 1, month 12 and year 126, counted from 1900.
            return {{"hart_ip.pt.rsp.tag", text("tag", 8)},
                    {"hart_ip.pt.rsp.descriptor", text("descriptor", 16)},
                    {"hart_ip.pt.rsp.day", "1"},
                    {"hart_ip.pt.rsp.month", "12"},
                    {"hart_ip.pt.rsp.year", "126"}};
        case 14:
            // The serial number is expected as the raw first three data bytes. The units byte is
            // expected in hex, so 59 becomes 0x3b.
            return {{"hart_ip.pt.rsp.transducer_serail_number", bytes(0, 3)},
                    {"hart_ip.pt.rsp.transducer_limit_min_span_units", hexByte(59)},
                    {"hart_ip.pt.rsp.upper_transducer_limit", "14"},
                    {"hart_ip.pt.rsp.lower_transducer_limit", "0"},
                    {"hart_ip.pt.rsp.minimum_span", "1"}};
        case 16:
        case 19:
            // The final assembly number 9 is shown as three raw bytes.
            return {{"hart_ip.pt.rsp.final_assembly_number", "00:00:09"}};
        default:
            break;
    }
    // Commands whose HART 5 replies are shorter than the dissector's layouts: it shows the data as they are.
    return reply.data.empty() ? Fields{} : Fields{{"hart_ip.pt.payload", lowerHex(reply.data)}};
}

TEST(TsharkAgreement, DissectorReadsOurFramesAsWeMeantThem) {
    // Without both tools the test is skipped rather than failed.
    if (!installed("tshark") || !installed("text2pcap")) {
        GTEST_SKIP() << "tshark and text2pcap are not installed (Debian package tshark): the frames are not "
                        "compared with an independent decoder";
    }
    support::LoadedDevice device;
    auto& session = device.session;
    // Every value is set before the codec is built from the session, so each frame encodes these
    // values.
    for (const auto& [name, value] : deviceValues()) {
        session.setValue(name, value);
    }
    refhost::CommandCodec codec(session);
    // The long address every command uses except 0 and 11.
    const auto deviceAddress = refhost::describedDeviceAddress(session);

    struct Packet {
        int command;
        Frame frame;
        Bytes message;
    };
    std::vector<Packet> packets;
    std::uint16_t sequence = 0;
    // 16 commands, each giving a request packet and then a reply packet: 32 packets in all.
    for (const int command : {0, 1, 2, 3, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 38, 48}) {
        const auto& transaction = codec.transaction(command, 0);
        // Command 0 goes to short polling address 0, command 11 goes to the broadcast address, and
        // every other command goes to the device's long address.
        const auto address = command == 0    ? hart::Address::shortForm(0)
                             : command == 11 ? hart::Address::broadcast()
                                             : deviceAddress;
        const auto request = codec.requestFrame(transaction, address);
        // The reply starts as a copy of the request, so address and command match. encodeReply's
        // first two bytes become the response code and device status, and the rest becomes the
        // data.
        auto reply = request;
        reply.type = hart::FrameType::reply;
        const auto replyBytes = codec.encodeReply(transaction);
        reply.responseCode = replyBytes[0];
        reply.deviceStatus = replyBytes[1];
        reply.data.assign(replyBytes.begin() + 2, replyBytes.end());
        // The sequence number is raised once per command, so the request and its reply share it.
        // It starts at 1, matching i / 2 + 1 below.
        ++sequence;
        for (const auto& [frame, type] :
             {std::pair{request, hart::ip::MessageType::request}, std::pair{reply, hart::ip::MessageType::response}}) {
            // Each frame is wrapped in a HART-IP token-passing PDU message.
            const auto message = hart::ip::encodeMessage(
                hart::ip::makeMessage(type, hart::ip::MessageId::tokenPassingPdu, sequence, hart::encodeFrame(frame)));
            packets.push_back({command, frame, message});
        }
    }

    const support::ScratchDirectory files;
    std::string dump;
    for (const auto& packet : packets) {
        // Each message becomes one text2pcap line at offset 0000. The blank line ends the packet.
        dump += "0000  " + hart::toHex(packet.message) + "\n\n";
    }
    const auto text = files.write("frames.txt", dump);
    const auto capture = (files / "frames.pcap").string();
    // -u 5094,5094 wraps each packet in UDP with both ports set to 5094, the HART-IP port, so
    // tshark applies its HART-IP dissector.
    ASSERT_EQ(std::system(("text2pcap -q -u 5094,5094 " + quoted(text) + " " + quoted(capture)).c_str()), 0);
    // tshark's stderr is discarded. The JSON array holds one element per packet, in capture order.
    const auto output = run("tshark -r " + quoted(capture) + " -T json 2>/dev/null");
    const auto decoded = json::parse(output);
    ASSERT_EQ(decoded.size(), packets.size()) << output;

    for (std::size_t i = 0; i < packets.size(); ++i) {
        const auto& [command, frame, message] = packets[i];
        SCOPED_TRACE("command " + std::to_string(command) + (frame.fromDevice() ? " reply" : " request"));
        Fields fields;
        // Only the hart_ip layer is compared.
        flatten(decoded[i]["_source"]["layers"]["hart_ip"], fields);
        // Re-encoding the frame gives the delimiter and checksum bytes tshark should report.
        const auto wire = hart::encodeFrame(frame);
        Fields expected{
            {"hart_ip.version", "1"},
            {"hart_ip.message_type", frame.fromDevice() ? "1" : "0"},
            {"hart_ip.message_id", "3"},
            {"hart_ip.status", "0"},
            {"hart_ip.transaction_id", std::to_string(i / 2 + 1)},
            {"hart_ip.msg_length", std::to_string(message.size())},
            {"hart_ip.pt.delimiter", hexByte(wire[0])},
            {"hart_ip.pt.command", std::to_string(command)},
            {"hart_ip.pt.length", std::to_string(frame.byteCount())},
            {"hart_ip.pt.checksum", hexByte(wire.back())},
        };
        // A long address is wire bytes 1 to 5, and a short one is its polling address in decimal.
        if (frame.address.isLong) {
            expected["hart_ip.pt.long_address"] = lowerHex(hart::ByteView(wire).subspan(1, 5));
        } else {
            expected["hart_ip.pt.short_addr"] = std::to_string(frame.address.pollingAddress);
        }
        // Replies add status and data fields. Requests of commands 17 to 19 are decoded like their
        // replies, and any other request with data shows it as raw payload.
        if (frame.fromDevice()) {
            expected["hart_ip.pt.response_code"] = std::to_string(frame.responseCode);
            expected["hart_ip.pt.device_status"] = hexByte(frame.deviceStatus);
            for (const auto& [name, value] : expectedDataFields(command, session, frame)) {
                expected[name] = value;
            }
        } else if (command >= 17 && command <= 19) {
            for (const auto& [name, value] : expectedDataFields(command, session, frame)) {
                expected[name] = value;
            }
        } else if (!frame.data.empty()) {
            expected["hart_ip.pt.payload"] = lowerHex(frame.data);
        }
        // Only the expected fields are checked, so extra fields tshark shows are ignored. A
        // missing field prints everything tshark decoded.
        for (const auto& [name, value] : expected) {
            const auto found = fields.find(name);
            if (found == fields.end()) {
                ADD_FAILURE() << name << " not decoded; tshark shows " << json(fields).dump();
            } else {
                EXPECT_EQ(found->second, value) << name;
            }
        }
    }
}

}  // namespace
