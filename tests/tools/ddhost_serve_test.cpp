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

}  // namespace
