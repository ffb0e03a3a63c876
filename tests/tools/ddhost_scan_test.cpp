// `ddhost scan` end to end: in-process, and against a simulator served over HART-IP on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "sim/hart_ip_server.hpp"
#include "support/ddhost.hpp"
#include "support/device.hpp"

namespace {

using json = nlohmann::json;

// With no --device, scan asks the embedded simulator. The test fixes how the single line begins
// and ends, but leaves the manufacturer's digits between them unchecked.
TEST(DdhostScan, FindsTheEmbeddedSimulator) {
    const auto listed = support::runDdhost({"scan"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("address 0: tag \"PH-SIM\", manufacturer 0x", 0), 0U) << listed.out;
    const std::string rest =
        ", device id 0x0A13EC, revisions universal 5, transmitter 2, software 2, hardware 1, the device of this "
        "description\n";
    // Without this check, a short output would make substr start past the end, which throws
    // std::out_of_range instead of failing the expectation.
    ASSERT_GT(listed.out.size(), rest.size());
    EXPECT_EQ(listed.out.substr(listed.out.size() - rest.size()), rest) << listed.out;
    // One newline means exactly one device is listed.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1);
}

TEST(DdhostScan, FindsADeviceAtAnotherAddressOverHartIp) {
    support::LoadedDevice host;
    sim::Options options;
    options.identity.pollingAddress = 3;
    options.identity.tag = "FAR";
    sim::Transmitter device(host.component, options);
    asio::io_context io;
    // Port 0 lets the system pick a free port, which server.port() reports. io.run on its own
    // thread keeps the server answering while runDdhost waits for ddhost.
    sim::HartIpServer server(io, device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    // Both the TCP and the UDP form of the URL must find only the device at address 3, with the
    // tag and device id set in the options.
    for (const auto* protocol : {"hart-ip://", "hart-ip+udp://"}) {
        const auto found = support::runDdhost({"scan", "--device",
                                               protocol + std::string("127.0.0.1:") + std::to_string(server.port()),
                                               "--timeout", "100", "--retries", "1", "--json"});
        ASSERT_EQ(found.status, 0) << found.err;
        const auto document = json::parse(found.out);
        EXPECT_EQ(document["format"], 1);
        ASSERT_EQ(document["devices"].size(), 1U) << found.out;
        const auto& only = document["devices"][0];
        EXPECT_EQ(only["address"], 3);
        EXPECT_EQ(only["tag"], "FAR");
        EXPECT_EQ(only["device_id"], 0x0A13EC);
        EXPECT_EQ(only["matches"], true);
    }
    // stop is posted to the io_context so that it runs on the serving thread, where the server
    // lives; io.run can then return and join can end.
    asio::post(io, [&] { server.stop(); });
    serving.join();
}

// A device that answers the other addresses with a communication error and refuses command 13
// is still listed, with an empty tag and the reason.
TEST(DdhostScan, ListsADeviceThatAnswersOtherAddressesAndRefusesTheTagRead) {
    support::LoadedDevice host;
    sim::Options options;
    // With these options the scan must skip the error answers from the other addresses and list
    // only address 0. The tag is left empty, and the refusal of command 13 is given as tag_note.
    options.answersOtherAddresses = true;
    options.refusedCommands = {13};
    sim::Transmitter device(host.component, options);
    asio::io_context io;
    sim::HartIpServer server(io, device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    const auto url = "hart-ip://127.0.0.1:" + std::to_string(server.port());
    const auto asJson = support::runDdhost({"scan", "--device", url, "--timeout", "200", "--retries", "1", "--json"});
    // Both runs happen before the server stops, and every ASSERT comes after join. An ASSERT that
    // returned early would destroy a still-joinable std::thread, which calls std::terminate.
    const auto asText = support::runDdhost({"scan", "--device", url, "--timeout", "200", "--retries", "1"});
    asio::post(io, [&] { server.stop(); });
    serving.join();

    ASSERT_EQ(asJson.status, 0) << asJson.err;
    const auto devices = json::parse(asJson.out)["devices"];
    ASSERT_EQ(devices.size(), 1U) << asJson.out;
    EXPECT_EQ(devices[0]["address"], 0);
    EXPECT_EQ(devices[0]["tag"], "");
    EXPECT_EQ(devices[0]["tag_note"], "the device refused command 13: command not implemented");
    ASSERT_EQ(asText.status, 0) << asText.err;
    EXPECT_EQ(
        asText.out.rfind("address 0: tag \"\" (not read: the device refused command 13: command not implemented), "
                         "manufacturer 0x",
                         0),
        0U)
        << asText.out;
}

// Without --timeout and --retries the wait fits the link; an empty range says where else to look.
TEST(DdhostScan, WaitsAsTheLinkNeedsAndSaysWhenNothingIsFound) {
    support::LoadedDevice host;
    sim::Options options;
    // Address 20 lies outside the default range of 0 to 15, so only --all finds it.
    options.identity.pollingAddress = 20;
    sim::Transmitter device(host.component, options);
    asio::io_context io;
    sim::HartIpServer server(io, device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    const auto port = std::to_string(server.port());
    const auto none = support::runDdhost({"scan", "--device", "hart-ip://127.0.0.1:" + port});
    // --timeout without --retries over UDP: the number of tries is left to the link and must come
    // out as 2.
    const auto all = support::runDdhost(
        {"scan", "--all", "--json", "--timeout", "30", "--device", "hart-ip+udp://127.0.0.1:" + port});
    // Over TCP with neither option given: one try, and a timeout from 100 ms to 1000 ms.
    const auto tcp = support::runDdhost({"scan", "--json", "--device", "hart-ip://127.0.0.1:" + port});
    // When both options are given they are used as they stand: 40 ms and 2 tries.
    const auto given = support::runDdhost(
        {"scan", "--json", "--timeout", "40", "--retries", "2", "--device", "hart-ip://127.0.0.1:" + port});
    asio::post(io, [&] { server.stop(); });
    serving.join();

    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "nothing found on hart-ip://127.0.0.1:" + port + " at 0–15; --all scans 0–63\n");
    ASSERT_EQ(all.status, 0) << all.err;
    const auto found = json::parse(all.out);
    ASSERT_EQ(found["devices"].size(), 1U);
    EXPECT_EQ(found["devices"][0]["address"], 20);
    EXPECT_EQ(found["tries"], 2) << "UDP may lose a datagram; --timeout alone leaves the tries to the link";
    const auto overTcp = json::parse(tcp.out);
    EXPECT_EQ(overTcp["tries"], 1);
    EXPECT_GE(overTcp["timeout_ms"], 100);
    EXPECT_LE(overTcp["timeout_ms"], 1000) << "never above the default second";
    const auto asGiven = json::parse(given.out);
    EXPECT_EQ(asGiven["timeout_ms"], 40);
    EXPECT_EQ(asGiven["tries"], 2);
}

TEST(DdhostScan, BadDeviceIsAUsageErrorAndAnUnreachableOneAFailure) {
    // Port 99999 is above 65535, so the URL is refused as a usage error with status 2.
    const auto bad = support::runDdhost({"scan", "--device", "hart-ip://host:99999"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "ddhost: device hart-ip://host:99999: the port must be a number from 1 to 65535\n");

    asio::io_context io;
    // Binding to port 0 and then closing the acceptor gives a local port with nothing listening.
    // The connection is refused there, and scan ends with status 1.
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    const auto url = "hart-ip://127.0.0.1:" + std::to_string(probe.local_endpoint().port());
    probe.close();
    const auto unreachable = support::runDdhost({"scan", "--device", url, "--timeout", "200"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.err, "ddhost: cannot connect to " + url + ": connection refused\n");
}

}  // namespace
