/*
 * Runs `ddhost frame encode` and `ddhost frame decode`, comparing frames as spaced uppercase hex.
 * Encoding builds request frames from --set values, and requests that cannot be built are refused
 * with status 2 and an exact message. Decoding turns replies into text or JSON. A frame that fails
 * to parse gives status 1, but a command that needs a transaction not given stays a usage error
 * with status 2. encode takes one string of words, while decode puts its options before the single
 * frame argument.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/ddhost.hpp"

namespace {

// `ddhost frame encode` with the given words, split at spaces.
support::DdhostOutcome encode(const std::string& words) {
    std::vector<std::string> arguments{"frame", "encode"};
    std::istringstream in(words);
    // Splitting on whitespace means no value can contain a space. "descriptor=" passes an empty
    // value.
    for (std::string word; in >> word;) {
        arguments.push_back(word);
    }
    return support::runDdhost(arguments);
}

// `ddhost frame decode` of one frame in hex, after the options given.
support::DdhostOutcome decode(const std::string& frame, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{"frame", "decode"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The frame goes in as a single argument, spaces included.
    arguments.push_back(frame);
    return support::runDdhost(arguments);
}

// Command 3's reply from 2A:4D:0A13EC: 12.5 mA, 7.25 pH (59), 25 degC (32), configuration changed.
constexpr const char* command3Reply = "86 AA 4D 0A 13 EC 03 10 00 40 41 48 00 00 3B 40 E8 00 00 20 41 C8 00 00 F4";

TEST(FrameCommand, EncodesRequestsToTheDescribedDevice) {
    struct Case {
        std::string arguments;
        std::string frame;
    };
    // COMMAND/N names the transaction of a command that has several, as in 145/393. Each case sets
    // device_id because the long address is built from it.
    const Case cases[] = {
        {"3 --set device_id=660460", "82 AA 4D 0A 13 EC 03 00 93"},
        {"145/393 --set device_id=1 --set manu_alarm_enable_code=1234 --set unit_none=0",
         "82 AA 4D 00 00 01 91 04 89 00 04 D2 AE"},
        {"144/264 --set device_id=1", "82 AA 4D 00 00 01 90 01 02 F7"},
        {"18 --set device_id=1 --set tag=PH-1 --set descriptor= --set date=2026-12-01",
         "82 AA 4D 00 00 01 12 15 40 8B 71 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20 01 0C 7E 00"},
    };
    for (const auto& c : cases) {
        const auto outcome = encode(c.arguments);
        EXPECT_EQ(outcome.status, 0) << c.arguments << ": " << outcome.err;
        // stdout must be exactly the frame followed by one newline.
        EXPECT_EQ(outcome.out, c.frame + "\n") << c.arguments;
    }
}

TEST(FrameCommand, RefusesWhatCannotBeEncodedWithStatusTwo) {
    struct Case {
        std::string arguments;
        std::string message;
    };
    // Each refusal must give status 2, exactly this stderr, and an empty stdout. Bare 144 is
    // refused because the command has 118 transactions. The limits are 8 characters for tag and 0
    // to 255 for polling_address.
    const Case cases[] = {
        {"3", "ddhost: the device's long address needs device_id, which has no value\n"},
        {"144 --set device_id=1", "ddhost: command 144 has 118 transactions: name one, as 144/N\n"},
        {"144/5 --set device_id=1", "ddhost: command 144 has no transaction 5\n"},
        {"99 --set device_id=1", "ddhost: command 99 is not described\n"},
        {"three", "ddhost: the command must be a number, not \"three\"\n"},
        {"18 --set device_id=1 --set tag=ABCDEFGHIJ --set descriptor= --set date=2026-12-01",
         "ddhost: --set: value of tag must be a text of at most 8 characters, not a text of 10 characters\n"},
        {"6 --set device_id=1 --set polling_address=64000",
         "ddhost: --set: value of polling_address must be an integer from 0 to 255, not \"64000\"\n"},
    };
    for (const auto& c : cases) {
        const auto outcome = encode(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(outcome.err, c.message) << c.arguments;
        EXPECT_EQ(outcome.out, "") << c.arguments;
    }
}

TEST(FrameCommand, DecodesAReplyAsTextAndJson) {
    auto outcome = decode(command3Reply);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The text form shows sender and receiver, command and transaction, response code, device
    // status, and then one indented line per decoded variable.
    EXPECT_EQ(outcome.out,
              "reply from 2A:4D:0A13EC to the primary master\n"
              "command 3 (read_dynamic_variables_and_pv_current), transaction 0\n"
              "response code 0: No specific error (success)\n"
              "device status 0x40: configuration changed\n"
              "  meas_analog_value = 12.5\n"
              "  meas_value_units = 59\n"
              "  manu_meas_value_main = 7.25\n"
              "  unit_deg = 32\n"
              "  manu_meas_value_temperature = 25.0\n");

    // Three 0xFF preamble bytes before the frame are accepted. In JSON the device status 0x40
    // appears as 64.
    outcome = decode(std::string("FF FF FF ") + command3Reply, {"--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(nlohmann::json::parse(outcome.out), nlohmann::json::parse(R"({
        "format": 1, "command": 3, "response_code": 0, "device_status": 64,
        "values": {"meas_analog_value": 12.5, "meas_value_units": 59, "manu_meas_value_main": 7.25,
                   "unit_deg": 32, "manu_meas_value_temperature": 25.0}})"));

    // --transaction 393 selects which transaction of command 144 the reply is decoded as. Response
    // code 16 comes with no values.
    outcome = decode("86 AA 4D 0A 13 EC 90 04 10 00 89 00 99", {"--json", "--transaction", "393"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(nlohmann::json::parse(outcome.out), nlohmann::json::parse(R"({
        "format": 1, "command": 144, "response_code": 16, "device_status": 0, "values": {}})"));

    // After a communication error the second status byte is no device status.
    outcome = decode("06 80 00 02 88 00 0C", {"--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The second status byte is reported as null rather than as a device status.
    EXPECT_EQ(nlohmann::json::parse(outcome.out), nlohmann::json::parse(R"({
        "format": 1, "command": 0, "response_code": 136, "device_status": null, "values": {}})"));
}

TEST(FrameCommand, AFrameThatDoesNotParseIsStatusOne) {
    struct Case {
        std::string frame;
        std::string message;
    };
    // These frames fail to parse, so the status is 1, not the usage status 2. The first frame
    // differs from command3Reply only in its last byte, so only the checksum disagrees.
    const Case cases[] = {
        {"86 AA 4D 0A 13 EC 03 10 00 40 41 48 00 00 3B 40 E8 00 00 20 41 C8 00 00 F5",
         "ddhost: checksum 0xF5, computed 0xF4\n"},
        {"86 AA 4D 0A 13 EC 03 10 00 40", "ddhost: frame ends early: 15 more bytes needed at least\n"},
        {"82 AA 4D 0A 13 EC 03 00 93", "ddhost: a request frame (command 3): frame decode reads what a device sends\n"},
        {"86 AA 4D 0A 13 EC 0D 04 00 00 20 14 A9",
         "ddhost: reply of command 13, transaction 0 ends after 4 bytes, "
         "before tag (bytes 2 to 7)\n"},
        {"86 AA 4D 0A 13 EC 03 1G", "ddhost: no frame in hex: 'G' at position 23 is no hexadecimal digit\n"},
    };
    for (const auto& c : cases) {
        const auto outcome = decode(c.frame);
        EXPECT_EQ(outcome.status, 1) << c.frame;
        EXPECT_EQ(outcome.err, c.message) << c.frame;
    }
    // This frame is a usage error with status 2, not a parse failure, because the command's
    // transaction was not named.
    EXPECT_EQ(decode("06 80 90 02 00 00 14").status, 2) << "command 144 needs its transaction";
}

}  // namespace
