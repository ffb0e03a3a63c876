// `ddhost status` end to end: the screen and its JSON from a simulated
// transmitter in a state file (status bits raised, the access code set), a
// watch over HART-IP ended with Ctrl-C, and a device that does not answer.
#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "access/access_codes.hpp"
#include "sim/hart_ip_server.hpp"
#include "support/ddhost.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

// A simulated transmitter's state file, its values changed as given.
std::string stateFile(const support::ScratchDirectory& files, const json& values, bool configurationChanged) {
    // A frozen simulated transmitter lives only inside the block below; the state file is read
    // once it has gone.
    support::LoadedDevice host;
    sim::Options options;
    options.frozen = true;
    options.stateFile = (files / "device.json").string();
    { sim::Transmitter written(host.component, options); }
    auto state = json::parse(support::readWholeFile(options.stateFile));
    // update merges the given keys into values, replacing those keys and keeping every other
    // value.
    state["values"].update(values);
    state["configuration_changed"] = configurationChanged;
    // The temporary stream writes the edited state and is flushed and closed at the end of the
    // statement, before the path is returned.
    std::ofstream(options.stateFile) << state.dump();
    return options.stateFile;
}

TEST(DdhostStatus, ShowsTheDeviceAndEverySetBitGroupedByCategory) {
    const support::ScratchDirectory files;
    // Raises one bit in status byte 0 and one in byte 3, and marks the configuration as changed.
    const auto state = stateFile(files, {{"xmtr_specific_status_0", 0x10}, {"xmtr_specific_status_3", 0x40}}, true);
    const auto shown = support::runDdhost({"status", "--device", "sim:" + state});
    ASSERT_EQ(shown.status, 0) << shown.err;
    for (const auto* line : {"\n  Tag                    PH-SIM\n", "\n  Manufacturer           Tellmann & Rovik\n",
                             "\n  Dev id                 0x0A13EC\n", "\n  Meas.value             ", " pH\n", " degC\n",
                             "\n  PV URV                 14.00 pH\n", "\n  Oper.mode              pH\n",
                             "\n  Configuration          open\n", "\n  Configuration changed  yes\n"}) {
        // Each expected line is searched for with its leading newline and two-space indent, so it
        // must start a line; the measured value lines leave room for any number between label and
        // unit.
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << " in\n" << shown.out;
    }
    // The categories most urgent first, each bit in the description's words; the cold start of a
    // fresh device counts although only the first reply carried it.
    const auto status = shown.out.substr(shown.out.find("Status:"));
    // The whole status section, from "Status:" to the end of the output, must match exactly,
    // including the order of categories and bits.
    EXPECT_EQ(status,
              "Status:\n"
              "  Failure\n"
              "    Temperature sensor defective\n"
              "  Check function\n"
              "    Current simulation active\n"
              "  Information\n"
              "    A modification has been made to the configuration of the field device\n"
              "    A reset or self test of the field device has occurred, or power has been removed and reapplied\n"
              "    Field device has more status available\n");
}

TEST(DdhostStatus, JsonCarriesTheValuesTheAccessAndTheBitsByCategory) {
    const support::ScratchDirectory files;
    // Status byte 2 set to 0x02 appears as 2 in transmitter_status and as the single
    // out_of_specification entry.
    const auto state = stateFile(files, {{"xmtr_specific_status_2", 0x02}}, false);
    // --lang de turns the labels and status texts into German, while the JSON keys stay the same.
    const auto shown = support::runDdhost({"status", "--json", "--lang", "de", "--device", "sim:" + state});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto document = json::parse(shown.out);
    EXPECT_EQ(document["format"], 1);
    EXPECT_EQ(document["device"], "sim:" + state);
    EXPECT_EQ(document["tag"], "PH-SIM");
    EXPECT_EQ(document["manufacturer_id"], 42);
    EXPECT_EQ(document["device_id"], 0x0A13EC);
    EXPECT_EQ(document["device_id_text"], "0x0A13EC");
    // The simulator's measurement varies, so it is only checked to lie within 1.5 of 7.0.
    EXPECT_NEAR(document["values"]["manu_meas_value_main"].get<double>(), 7.0, 1.5) << "the curve of the simulator";
    EXPECT_EQ(document["units"]["manu_meas_value_temperature"], "degC");
    EXPECT_EQ(document["labels"]["manu_mode"], "Betriebsart");
    EXPECT_EQ(document["operating_mode"], "pH");
    EXPECT_EQ(document["access"], "open");
    EXPECT_EQ(document["configuration_changed"], false);
    // The access code variable must be missing from values even though it decides "access".
    EXPECT_FALSE(document["values"].contains(std::string(core::accessCodeVariable)));
    EXPECT_EQ(document["transmitter_status"], json({{"xmtr_specific_status_0", 0},
                                                    {"xmtr_specific_status_1", 0},
                                                    {"xmtr_specific_status_2", 2},
                                                    {"xmtr_specific_status_3", 0}}));
    EXPECT_EQ(document["status"]["out_of_specification"],
              json::parse(R"([{"variable": "xmtr_specific_status_2", "bit": 2,
                              "text": "Messbereich Hauptparameter überschritten"}])"));
    EXPECT_EQ(document["status"]["failure"], json::array());
    EXPECT_EQ(document["status"]["maintenance_required"], json::array());
}

// Locked or open is what the device's access code says; the code itself is never shown.
TEST(DdhostStatus, TheAccessStateComesFromTheDevicesCode) {
    // The lock and unlock codes come from core::accessCodes; 12 is expected to read as closed.
    const auto codes = core::accessCodes();
    const struct {
        std::int32_t code;
        const char* access;
        const char* line;
    } cases[] = {
        {codes.unlock, "open", "  Configuration          open\n"},
        {codes.lock, "locked", "  Configuration          locked at the device\n"},
        {12, "closed", "  Configuration          closed: the access code has not been entered\n"},
    };
    for (const auto& each : cases) {
        // A fresh directory for each case, so each state file starts from the simulator's
        // defaults.
        const support::ScratchDirectory files;
        const auto state = stateFile(files, {{std::string(core::accessCodeVariable), each.code}}, false);
        const auto asJson = support::runDdhost({"status", "--json", "--device", "sim:" + state});
        ASSERT_EQ(asJson.status, 0) << asJson.err;
        EXPECT_EQ(json::parse(asJson.out)["access"], each.access) << each.code;
        const auto shown = support::runDdhost({"status", "--device", "sim:" + state});
        EXPECT_NE(shown.out.find(each.line), std::string::npos) << shown.out;
        // No line may end in the code preceded by a space, in either form of the output.
        EXPECT_EQ(shown.out.find(" " + std::to_string(each.code) + "\n"), std::string::npos) << shown.out;
    }
}

// A watch refreshes with only the reads of the measurement (and command 48 while the device has more
// status), one JSON object a line, until Ctrl-C ends it normally.
TEST(DdhostStatus, WatchReadsOnlyWhatChangesAndEndsCleanlyOnCtrlC) {
    support::LoadedDevice host;
    sim::Options options;
    options.frozen = true;
    // A frozen transmitter behind a HART-IP server on a port the system picks, run on its own
    // thread.
    sim::Transmitter device(host.component, options);
    asio::io_context io;
    sim::HartIpServer server(io, device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    const auto url = "hart-ip://127.0.0.1:" + std::to_string(server.port());

    // A 0.1 s interval keeps the three refreshes quick.
    support::InteractiveDdhost watching({"status", "--watch", "--json", "--interval", "0.1", "--device", url});
    ASSERT_TRUE(watching.started());
    std::vector<json> refreshes;
    for (int line = 0; line < 3; ++line) {
        const auto before = watching.shown.size();
        // "transactions" is the last key: a line is whole at the brace after it.
        ASSERT_TRUE(watching.readUntil(R"("transactions":)") && watching.readUntil("}\n")) << watching.shown;
        // Each refresh is the text that was added to shown since that refresh began.
        refreshes.push_back(json::parse(watching.shown.substr(before)));
    }
    watching.signal(SIGINT);
    const auto outcome = watching.wait();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // The transaction counts are running totals, so the difference between refreshes is what one
    // refresh cost; for example, 9, 11 and 13 give a measurement of 2.
    const auto first = refreshes[0]["transactions"].get<int>();
    const auto measurement = refreshes[2]["transactions"].get<int>() - refreshes[1]["transactions"].get<int>();
    EXPECT_EQ(measurement, 2) << "commands 3 and 2";
    EXPECT_EQ(refreshes[1]["transactions"].get<int>() - first, measurement);
    EXPECT_GT(first, measurement) << "the first refresh reads the configuration too";
    EXPECT_EQ(refreshes[2]["tag"], "PH-SIM");
    EXPECT_EQ(refreshes[2]["access"], "open");
    // stop is posted to the io thread, so the server is touched only there; run then returns and
    // join completes.
    asio::post(io, [&] { server.stop(); });
    serving.join();
}

TEST(DdhostStatus, ADeviceThatDoesNotAnswerFailsAndAnIntervalNeedsWatch) {
    // No device answers at address 5, and with a 20 ms timeout and a single try, status gives up
    // with exit status 1 and a message that names the device, the address, command 0 and the try
    // count.
    const auto silent =
        support::runDdhost({"status", "--address", "5", "--timeout", "20", "--retries", "1", "--device", "sim"});
    EXPECT_EQ(silent.status, 1);
    EXPECT_EQ(silent.err, "ddhost: no answer from sim address 5 to command 0 (transaction 0) after 1 try\n");
    EXPECT_EQ(silent.out, "");

    // --interval without --watch is a usage error with status 2.
    const auto usage = support::runDdhost({"status", "--interval", "2"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--interval requires --watch"), std::string::npos) << usage.err;
}

}  // namespace
