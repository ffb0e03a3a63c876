// The fleet file: what it holds, and faults named by file, gateway and field.
#include "fleet/fleet_file.hpp"

#include <gtest/gtest.h>

#include "refhost/bad_input.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

// Reads a real file through readFleet. Addresses mix single numbers with "a-b" ranges, which are
// expanded in place and kept in the order given, so [3, "5-7", 0] becomes 3, 5, 6, 7, 0.
TEST(FleetFile, ReadsGatewaysAndThePollPlan) {
    const support::ScratchDirectory files;
    const auto path = files.write("plant.json", R"({
      "format": 1,
      "poll": {"status_seconds": 2.5, "configuration_seconds": 600},
      "gateways": [
        {"name": "north", "device": "hart-ip://10.1.0.5", "addresses": [3, "5-7", 0], "timeout_ms": 400,
         "retries": 2},
        {"name": "south", "device": "hart-ips+udp://10.1.0.6:5095", "psk_identity": "plant", "psk_file": "k.key"}
      ]})");
    const auto plan = fleet::readFleet(path);
    // A status_seconds of 2.5 becomes 2500 ms, and a configuration_seconds of 600 becomes 10
    // minutes.
    EXPECT_EQ(plan.poll.status, std::chrono::milliseconds(2500));
    EXPECT_EQ(plan.poll.configuration, std::chrono::minutes(10));
    ASSERT_EQ(plan.gateways.size(), 2U);
    const auto& north = plan.gateways[0];
    EXPECT_EQ(north.name, "north");
    EXPECT_EQ(north.link.device, "hart-ip://10.1.0.5");
    EXPECT_EQ(north.addresses, (std::vector<std::uint8_t>{3, 5, 6, 7, 0}));
    EXPECT_EQ(north.link.timeoutMs, 400);
    // timeoutGiven and retriesGiven record whether the field was present apart from its value, so
    // the south gateway, which gives neither, reads false for both.
    EXPECT_TRUE(north.timeoutGiven);
    EXPECT_EQ(north.link.retries, 2);
    const auto& south = plan.gateways[1];
    // A gateway without "addresses" gets all sixteen, 0 through 15.
    EXPECT_EQ(south.addresses.size(), 16U);
    EXPECT_EQ(south.addresses.back(), 15);
    EXPECT_FALSE(south.timeoutGiven);
    EXPECT_FALSE(south.retriesGiven);
    EXPECT_EQ(south.link.pskIdentity, "plant");
    EXPECT_EQ(south.link.pskFile, "k.key");
    // fleetFrom takes JSON already parsed plus a name for its messages, so the defaults can be
    // checked without a file. Without "poll", status is 10 s and configuration is 5 minutes.
    const auto defaults =
        fleet::fleetFrom(json::parse(R"({"format": 1, "gateways": [{"name": "a", "device": "sim"}]})"), "inline");
    EXPECT_EQ(defaults.poll.status, std::chrono::seconds(10));
    EXPECT_EQ(defaults.poll.configuration, std::chrono::minutes(5));
}

// Each document must fail with BadInput, and the message must start with "fleet file plant.json: "
// and contain the fragment given. The fragment places the fault at the document, at a top-level
// field, or at a gateway, named by position when it has no name and by name otherwise, then at the
// field.
TEST(FleetFile, NamesTheFileTheGatewayAndTheFieldOfEachFault) {
    // The gateway's closing brace is left off so that each case can add its own fields before
    // closing it.
    const std::string gateway = R"({"name": "north", "device": "hart-ip://10.1.0.5")";
    const struct {
        std::string document;
        std::string says;
    } cases[] = {
        {"[]", "plant.json: the document: must be an object"},
        {R"({"gateways": []})", "plant.json: \"format\": must be 1, not missing"},
        {R"({"format": 2, "gateways": []})", "plant.json: \"format\": must be 1, not 2"},
        {R"({"format": 1, "gateway": []})", "plant.json: the document: unknown field \"gateway\""},
        {R"({"format": 1, "gateways": []})", "plant.json: \"gateways\": must be a list of at least one gateway"},
        {R"({"format": 1, "poll": {"status_seconds": 0}, "gateways": [)" + gateway + "}]}",
         "plant.json: \"poll\": \"status_seconds\" must be seconds from 0.1 to 86400, not 0"},
        {R"({"format": 1, "poll": {"every": 1}, "gateways": [)" + gateway + "}]}",
         "plant.json: \"poll\": unknown field \"every\""},
        {R"({"format": 1, "gateways": [{"device": "sim"}]})", "plant.json: gateway 1: \"name\" is missing"},
        {R"({"format": 1, "gateways": [{"name": "north"}]})", "plant.json: gateway \"north\": \"device\" is missing"},
        {R"({"format": 1, "gateways": [{"name": "north", "device": "ftp://x"}]})",
         "plant.json: gateway \"north\": \"device\": "},
        {R"({"format": 1, "gateways": [)" + gateway + R"(, "adresses": [1]}]})",
         "plant.json: gateway \"north\": unknown field \"adresses\""},
        {R"({"format": 1, "gateways": [)" + gateway + R"(, "addresses": [64]}]})",
         "plant.json: gateway \"north\": \"addresses\" holds 64, which is no polling address"},
        {R"({"format": 1, "gateways": [)" + gateway + R"(, "addresses": ["7-3"]}]})",
         "gateway \"north\": \"addresses\" holds \"7-3\""},
        {R"({"format": 1, "gateways": [)" + gateway + R"(, "addresses": ["1-x"]}]})",
         "gateway \"north\": \"addresses\" holds \"1-x\""},
        {R"({"format": 1, "gateways": [)" + gateway + R"(, "addresses": [2, "0-3"]}]})",
         "gateway \"north\": \"addresses\" names address 2 twice"},
        {R"({"format": 1, "gateways": [)" + gateway + R"(, "addresses": []}]})",
         "gateway \"north\": \"addresses\" must be a list"},
        {R"({"format": 1, "gateways": [)" + gateway + R"(, "timeout_ms": 0}]})",
         "gateway \"north\": \"timeout_ms\" must be a whole number from 1 to 60000, not 0"},
        {R"({"format": 1, "gateways": [)" + gateway + R"(, "retries": "3"}]})",
         "gateway \"north\": \"retries\" must be a whole number from 1 to 10, not \"3\""},
        {R"({"format": 1, "gateways": [)" + gateway + R"(, "psk_identity": "plant"}]})",
         "gateway \"north\": \"psk_identity\" and \"psk_file\" go together"},
        {R"({"format": 1, "gateways": [)" + gateway + "}, " + gateway + "}]}",
         "plant.json: gateway 2: the name \"north\" is taken by an earlier gateway"},
    };
    // ADD_FAILURE flags any document that was taken; an exception of any other type escapes and
    // fails the test.
    for (const auto& c : cases) {
        try {
            static_cast<void>(fleet::fleetFrom(json::parse(c.document), "plant.json"));
            ADD_FAILURE() << "taken: " << c.document;
        } catch (const refhost::BadInput& error) {
            // rfind from position 0 checks for a prefix, not just a match somewhere in the
            // message.
            EXPECT_EQ(std::string(error.what()).rfind("fleet file plant.json: ", 0), 0U) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

// A file with broken JSON and a file that does not exist both end in BadInput, which carries
// "fleet file: " and the path.
TEST(FleetFile, SaysWhichFileDoesNotRead) {
    const support::ScratchDirectory files;
    // The second path names a file that is never written.
    for (const auto& path : {files.write("broken.json", "{\"format\": 1,"), (files / "missing.json").string()}) {
        try {
            static_cast<void>(fleet::readFleet(path));
            ADD_FAILURE() << "read: " << path;
        } catch (const refhost::BadInput& error) {
            EXPECT_NE(std::string(error.what()).find("fleet file: "), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

}  // namespace
