// `ddhost read` end to end against the embedded simulator and one served over HART-IP.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "sim/hart_ip_server.hpp"
#include "support/ddhost.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

TEST(DdhostRead, WithoutNamesShowsTheDynamicVariablesTheLoopAndTheStatus) {
    const auto shown = support::runDdhost({"read"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Each fragment starts with "\n", and so does the searched text, so a fragment can match only
    // at the start of a line. The Meas.value fragment stops at "7." so the decimals may vary.
    for (const auto* line : {"\nPV unit (meas_value_units): 59 (pH)\n", "\nMeas.value (manu_meas_value_main): 7.",
                             "\nDevice status (device_status): 0x"}) {
        EXPECT_NE(("\n" + shown.out).find(line), std::string::npos) << line << " in\n" << shown.out;
    }

    // Read without names and with --json: format 1, the device name, units and values keyed by
    // variable name.
    const auto document = json::parse(support::runDdhost({"read", "--json"}).out);
    EXPECT_EQ(document["format"], 1);
    EXPECT_EQ(document["device"], "sim");
    EXPECT_EQ(document["units"]["manu_meas_value_main"], "pH");
    // The percent of range is checked only to within 1.0 of 50.
    EXPECT_NEAR(document["values"]["meas_percent_range"].get<double>(), 50.0, 1.0);
    EXPECT_TRUE(document["values"].contains("meas_analog_value"));
    // device_status appears at the top level and among the values with the same content.
    EXPECT_EQ(document["device_status"], document["values"]["device_status"]);
}

TEST(DdhostRead, ReadsNamedValuesFromAStateFileAndOverHartIp) {
    const support::ScratchDirectory files;
    support::LoadedDevice host;
    sim::Options options;
    options.identity.tag = "NAMED";
    options.stateFile = (files / "device.json").string();
    { sim::Transmitter written(host.component, options); }
    const auto fromFile =
        support::runDdhost({"read", "tag", "device_id", "--json", "--device", "sim:" + options.stateFile});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(json::parse(fromFile.out)["values"], json({{"tag", "NAMED"}, {"device_id", 0x0A13EC}}));

    // A second Transmitter with the same options takes the state just written and is served on a
    // free port.
    sim::Transmitter device(host.component, options);
    asio::io_context io;
    sim::HartIpServer server(io, device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    // Both schemes must give the same single line of text.
    for (const auto* scheme : {"hart-ip://", "hart-ip+udp://"}) {
        const auto served = support::runDdhost(
            {"read", "tag", "--device", scheme + std::string("127.0.0.1:") + std::to_string(server.port())});
        EXPECT_EQ(served.status, 0) << served.err;
        EXPECT_EQ(served.out, "Tag (tag): \"NAMED\"\n");
    }
    // The served device does not answer at address 5. With a 50 ms timeout and 2 retries, the
    // error names the URL, the address, command 0 and "2 tries", and the status is 1.
    const auto elsewhere = support::runDdhost({"read", "tag", "--address", "5", "--timeout", "50", "--retries", "2",
                                               "--device", "hart-ip://127.0.0.1:" + std::to_string(server.port())});
    EXPECT_EQ(elsewhere.status, 1);
    EXPECT_EQ(elsewhere.err, "ddhost: no answer from hart-ip://127.0.0.1:" + std::to_string(server.port()) +
                                 " address 5 to command 0 (transaction 0) after 2 tries\n");
    // Same shutdown as elsewhere: the stop is posted onto the serving thread before join.
    asio::post(io, [&] { server.stop(); });
    serving.join();
}

// The polling address is where the device answered command 0; the response preambles no reply carries
// (command 59 only sets them), so they are not read, and read says why instead of showing a number.
TEST(DdhostRead, AValueNoReplyCarriesIsNotReadAndSaysWhy) {
    const support::ScratchDirectory files;
    support::LoadedDevice host;
    sim::Options options;
    // The state puts the device at polling address 3, and --address 3 below polls it there, so
    // command 0 is answered.
    options.identity.pollingAddress = 3;
    options.identity.responsePreambles = 9;
    options.stateFile = (files / "device.json").string();
    { sim::Transmitter written(host.component, options); }
    const std::vector<std::string> asked{"read", "polling_address", "response_preambles",      "--address",
                                         "3",    "--device",        "sim:" + options.stateFile};
    const auto shown = support::runDdhost(asked);
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The same reason text is expected on screen and in the JSON "skipped" object.
    const std::string why = "no command reads it from the device (it is write-only)";
    EXPECT_EQ(shown.out,
              "Poll addr (polling_address): 3\nNum resp preams (response_preambles): not read, " + why + "\n");

    auto asJson = asked;
    asJson.emplace_back("--json");
    const auto document = json::parse(support::runDdhost(asJson).out);
    // A skipped name is absent from "values" and appears only in "skipped", mapped to its reason.
    EXPECT_EQ(document["values"], json({{"polling_address", 3}}));
    EXPECT_EQ(document["skipped"], json({{"response_preambles", why}}));
}

// The access code is a secret: masked wherever read shows it, and not read at all unless asked for.
TEST(DdhostRead, TheAccessCodeIsMaskedAndReadOnlyWhenAskedFor) {
    // The "cmd 144" frame in the trace shows the code really was read from the device, even though
    // it is shown masked.
    const auto code = support::runDdhost({"read", "manu_alarm_enable_code", "--trace"});
    ASSERT_EQ(code.status, 0) << code.err;
    EXPECT_EQ(code.out, "Security locking (manu_alarm_enable_code): ****\n");
    EXPECT_NE(code.err.find("cmd 144"), std::string::npos) << code.err;
    // The mask holds in JSON too, where "****" is a string in place of the value.
    const auto document = json::parse(support::runDdhost({"read", "manu_alarm_enable_code", "tag", "--json"}).out);
    EXPECT_EQ(document["values"], json({{"manu_alarm_enable_code", "****"}, {"tag", "PH-SIM"}}));

    // The tag's description evaluates its handling, which the lock decides; read shows no handling.
    const auto tag = support::runDdhost({"read", "tag", "--trace"});
    ASSERT_EQ(tag.status, 0) << tag.err;
    EXPECT_EQ(tag.out, "Tag (tag): \"PH-SIM\"\n");
    // No cmd 144 frame appears, so reading the tag alone never fetches the access code.
    EXPECT_EQ(tag.err.find("cmd 144"), std::string::npos) << tag.err;
}

TEST(DdhostRead, RefusesAnUnknownNameBeforeTalkingToTheDevice) {
    // The port given would not be reached: the name is refused first, with status 2.
    const auto unknown = support::runDdhost({"read", "no_such_variable", "--device", "hart-ip://127.0.0.1:1"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "ddhost: unknown variable: no_such_variable\n");
}

// A name in any case or a label in any language; the device id as scan and status show it; --names for names only.
TEST(DdhostRead, TakesNamesAsPeopleTypeThem) {
    // Each case gives the arguments, then the expected status, standard output and standard error.
    // The cases are a name in capitals, a label, a German label in lower case with --lang de, a
    // label with a dot, and a misspelling that gets suggestions. --names prints only names.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"read", "TAG", "Dev id", "--names"}, 0, "tag: \"PH-SIM\"\ndevice_id: 0x0A13EC\n", ""},
        {{"read", "verdrahtung", "--lang", "de"}, 0, "Verdrahtung (manu_connect_type): 1 (Unsymmetrisch)\n", ""},
        {{"read", "Sign.damping"}, 0, "Sign.damping (manu_damping_measure_value): 5\n", ""},
        {{"read", "tagg"}, 2, "", "ddhost: unknown variable: tagg; did you mean tag or phys_tag_desc?\n"},
    };
    for (const auto& test : cases) {
        // Failures are labelled with the first name the case reads.
        SCOPED_TRACE(test.arguments[1]);
        auto arguments = test.arguments;
        // Every case reads from the embedded simulator.
        arguments.insert(arguments.end(), {"--device", "sim"});
        const auto read = support::runDdhost(arguments);
        EXPECT_EQ(read.status, test.status) << read.err;
        EXPECT_EQ(read.out, test.out);
        EXPECT_EQ(read.err, test.err);
    }
}

// A state file the simulator cannot take is named, in the host's words, and the read ends at once.
TEST(DdhostRead, RefusesAStateFileItCannotTakeNamingIt) {
    const support::ScratchDirectory files;
    const auto folder = files.path().string();
    // "format" is the string "1" rather than the number 1.
    const auto wrongKinds = files.write("wrong_kinds.json", R"({"format": "1", "values": {}, "selections": {}})");
    // A raw 0x01 byte stands where a JSON value should be.
    const auto notJson = files.write("not_json.json", "{\"format\": 1, \"values\": \x01}");
    const auto badName = files.write("bad_name.json", R"({"format": 1, "values": {"a\u0000b": 1}})");
    const struct {
        std::string file;
        std::string error;
    } cases[] = {
        // The state is written back where it is read: a device or a folder is refused before it is read.
        {"/dev/zero", "ddhost: cannot write /dev/zero: it is a device, not a file\n"},
        {folder, "ddhost: cannot write " + folder + ": it is a folder, not a file\n"},
        {wrongKinds, "ddhost: state file " + wrongKinds + ": not a simulator state (format 1 with"},
        {notJson, "ddhost: state file: " + notJson + " is not valid JSON: "},
        {badName, "ddhost: state file " + badName + ": \"a\\u0000b\" is no parameter of the device\n"},
    };
    for (const auto& [file, error] : cases) {
        const auto refused = support::runDdhost({"read", "tag", "--device", "sim:" + file});
        EXPECT_EQ(refused.status, 2) << file;
        // rfind at 0 tests for a prefix, since some expected messages are only the start of the
        // full error.
        EXPECT_EQ(refused.err.rfind(error, 0), 0U) << refused.err;
        // No library exception text may reach the user.
        EXPECT_EQ(refused.err.find("json.exception"), std::string::npos) << refused.err;
        // No control character other than '\n' may be printed, including the 0x01 and NUL bytes
        // from the files.
        for (const char c : refused.err) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << refused.err;
        }
        EXPECT_EQ(refused.out, "");
    }
}

}  // namespace
