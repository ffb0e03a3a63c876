// `ddhost serve` end to end: it prints the port it got, answers a HART-IP
// client, and on SIGTERM closes the sessions, saves its state and exits 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <csignal>
#include <filesystem>
#include <string>

#include "hart/hart_ip.hpp"
#include "support/ddhost.hpp"
#include "support/paths.hpp"
#include "support/scratch.hpp"

namespace {

TEST(DdhostServe, PrintsThePortServesAndEndsCleanlyOnSigterm) {
    const support::ScratchDirectory files;
    const auto state = (files / "state.json").string();
    const auto served = support::startDdhostServe({"--listen", "127.0.0.1:0", "--state", state});
    ASSERT_GT(served.pid, 0);
    const pid_t server = served.pid;
    const auto& line = served.firstLine;
    const auto colon = line.rfind(':', line.find(' ', line.find(':')));
    ASSERT_NE(colon, std::string::npos) << line;
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    EXPECT_EQ(line, "listening on 127.0.0.1:" + std::to_string(port) + " (HART-IP over TCP and UDP)");

    asio::io_context io;
    asio::ip::tcp::socket client(io);
    client.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(client, asio::buffer(hart::ip::encodeMessage(
                            hart::ip::makeMessage(hart::ip::MessageType::request, hart::ip::MessageId::sessionInitiate,
                                                  1, hart::ip::encodeSessionInitiate({true, 60000})))));
    hart::Bytes answer(13);
    asio::read(client, asio::buffer(answer));
    EXPECT_EQ(hart::ip::parseMessage(answer).message.status, 0);

    ASSERT_EQ(kill(server, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(server, &status, 0), server);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(state));
    std::array<std::uint8_t, 8> rest{};
    asio::error_code closed;
    client.read_some(asio::buffer(rest), closed);
    EXPECT_EQ(closed, asio::error::eof);
}

// An IPv6 address in brackets, to listen on and to reach the device at.
TEST(DdhostServe, ListensOnIpv6AndIsReachedThere) {
    const auto served = support::startDdhostServe({"--listen", "[::1]:0"});
    ASSERT_GT(served.pid, 0);
    const std::string before = "listening on [::1]:";
    ASSERT_EQ(served.firstLine.rfind(before, 0), 0U) << served.firstLine;
    const auto port = served.firstLine.substr(before.size(), served.firstLine.find(' ', before.size()) - before.size());
    const auto found = support::runDdhost({"scan", "--device", "hart-ip://[::1]:" + port, "--json"});
    kill(served.pid, SIGTERM);
    int status = 0;
    waitpid(served.pid, &status, 0);
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("\"tag\": \"PH-SIM\""), std::string::npos) << found.out;
}

TEST(DdhostServe, AnAddressItCannotListenOnIsNamed) {
    struct Case {
        const char* listen;
        int status;
        const char* message;
    };
    for (const auto& c : {
             Case{"127.0.0.1:70000", 2, "ddhost: --listen 127.0.0.1:70000: 70000 is no port number (0 to 65535)\n"},
             Case{"::1:5098", 2, "ddhost: --listen ::1:5098: an IPv6 address goes in brackets, [ADDRESS]:PORT\n"},
             Case{"localhost:5098", 2, "ddhost: --listen localhost:5098: localhost is no IPv4 or IPv6 address\n"},
             Case{"[::1]", 2, "ddhost: --listen takes HOST:PORT or [IPV6]:PORT, not [::1]\n"},
         }) {
        const auto refused = support::runDdhost({"serve", "--listen", c.listen});
        EXPECT_EQ(refused.status, c.status) << c.listen;
        EXPECT_EQ(refused.err, c.message);
    }
    // A port another program listens on.
    asio::io_context io;
    for (const auto* address : {"127.0.0.1", "::1"}) {
        const asio::ip::tcp::acceptor taken(io, {asio::ip::make_address(address), 0});
        const auto listen = hart::ip::endpointText(address, taken.local_endpoint().port());
        const auto refused = support::runDdhost({"serve", "--listen", listen});
        EXPECT_EQ(refused.status, 1) << listen;
        EXPECT_EQ(refused.err, "ddhost: cannot listen on " + listen + ": Address already in use\n");
    }
}

}  // namespace
