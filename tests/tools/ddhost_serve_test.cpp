// `ddhost serve` end to end: it prints the port it got, answers a HART-IP
// client, and on SIGTERM or SIGINT closes the sessions, saves its state and
// exits 0, whatever its clients do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "hart/frame.hpp"
#include "hart/hart_ip.hpp"
#include "support/ddhost.hpp"
#include "support/paths.hpp"
#include "support/scratch.hpp"

namespace {

// Checks the first line, a plain session initiate with its answer, and that SIGTERM gives exit
// status 0, a saved state file and a closed connection.
TEST(DdhostServe, PrintsThePortServesAndEndsCleanlyOnSigterm) {
    const support::ScratchDirectory files;
    // The state file does not exist yet, so finding it after the stop shows that serve saved its
    // state on SIGTERM.
    const auto state = (files / "state.json").string();
    const auto served = support::startDdhostServe({"--listen", "127.0.0.1:0", "--state", state});
    ASSERT_GT(served.pid, 0);
    const pid_t server = served.pid;
    const auto& line = served.firstLine;
    const auto colon = line.rfind(':', line.find(' ', line.find(':')));
    ASSERT_NE(colon, std::string::npos) << line;
    // stoi stops at the first character that is not a digit, so the text after the port is
    // ignored.
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    EXPECT_EQ(line, "listening on 127.0.0.1:" + std::to_string(port) + " (HART-IP over TCP and UDP)");

    asio::io_context io;
    asio::ip::tcp::socket client(io);
    client.connect({asio::ip::make_address("127.0.0.1"), port});
    // A plain session initiate over TCP; the server's answer is 13 bytes and must carry status 0.
    asio::write(client, asio::buffer(hart::ip::encodeMessage(
                            hart::ip::makeMessage(hart::ip::MessageType::request, hart::ip::MessageId::sessionInitiate,
                                                  1, hart::ip::encodeSessionInitiate({true, 60000})))));
    hart::Bytes answer(13);
    asio::read(client, asio::buffer(answer));
    EXPECT_EQ(hart::ip::parseMessage(answer).message.status, 0);

    // The signal arrives while this session is still open.
    ASSERT_EQ(kill(server, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(server, &status, 0), server);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(state));
    // After the server has exited, a read on the open client socket must end with eof, not a reset
    // or a hang.
    std::array<std::uint8_t, 8> rest{};
    asio::error_code closed;
    client.read_some(asio::buffer(rest), closed);
    EXPECT_EQ(closed, asio::error::eof);
}

// Whatever its clients do, a signal makes it close every connection within this (well within a second
// unloaded); leaving the process then takes the sanitizers' checks, which may take seconds more.
constexpr auto signalBound = std::chrono::seconds(3);
constexpr auto exitBound = std::chrono::seconds(60);

// Reads and drops what comes until the peer closes; false when it has not within `bound`.
bool closedWithin(int fd, std::chrono::milliseconds bound) {
    // Each pass polls for at most the time left, so the whole wait stays within bound. Data that
    // arrives is read and dropped, and the loop goes on; only a recv result of 0 (end of stream)
    // or below counts as closed.
    const auto until = std::chrono::steady_clock::now() + bound;
    std::array<std::uint8_t, 4096> buffer{};
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        pollfd readable{fd, POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        if (::poll(&readable, 1, static_cast<int>(wait.count())) == 1 &&
            ::recv(fd, buffer.data(), buffer.size(), 0) <= 0) {
            return true;
        }
    }
    return false;
}

// Waits at most `bound` for the process to end; kills it when it has not.
bool endsWithin(pid_t pid, std::chrono::milliseconds bound, int& status) {
    // Checks every 10 ms without blocking whether the child has exited.
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A process that overruns is killed and reaped, so none is left behind, and the result false
    // tells the caller.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// Concatenates the message `times` times: repeated(m, 3) is m three times in a row, and zero times
// gives an empty result.
hart::Bytes repeated(const hart::Bytes& message, std::size_t times) {
    hart::Bytes bytes;
    for (std::size_t i = 0; i < times; ++i) {
        bytes.insert(bytes.end(), message.begin(), message.end());
    }
    return bytes;
}

// Thousands of requests on the terminal from a client that has gone without reading the replies, and over
// TCP from one that stays and never reads.
TEST(DdhostServe, ASignalEndsItWhileClientsFloodAndNeverRead) {
    // Each signal gets a fresh server and the same scenario; only the word at the end of the stop
    // line differs.
    for (const int signal : {SIGTERM, SIGINT}) {
        // --pty makes the server also answer on a pseudo-terminal, whose path it names on the
        // second line.
        const auto served = support::startDdhostServe({"--listen", "127.0.0.1:0", "--pty"}, true);
        ASSERT_GT(served.pid, 0);
        const auto port =
            static_cast<std::uint16_t>(std::stoi(served.firstLine.substr(served.firstLine.rfind(':') + 1)));
        const std::string answering = "answering on ";
        ASSERT_EQ(served.secondLine.rfind(answering, 0), 0U) << served.secondLine;
        // The terminal path is the text after "answering on " up to the next space.
        const auto path = served.secondLine.substr(answering.size(),
                                                   served.secondLine.find(' ', answering.size()) - answering.size());

        hart::Frame identify;
        identify.address = hart::Address::shortForm(0);
        const int terminal =
            ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);  // NOLINT(cppcoreguidelines-pro-type-vararg)
        ASSERT_GE(terminal, 0) << path;
        termios settings{};
        tcgetattr(terminal, &settings);
        cfmakeraw(&settings);
        tcsetattr(terminal, TCSANOW, &settings);
        // 100 encoded identify frames to short address 0, written up to 50 times, makes at most
        // 5000 requests; the terminal is then closed without reading any reply.
        const auto requests = repeated(hart::encodeFrame(identify, 5), 100);
        for (int burst = 0; burst < 50; ++burst) {
            if (::write(terminal, requests.data(), requests.size()) < 0) {
                break;  // the server reads no more
            }
        }
        ::close(terminal);

        asio::io_context io;
        asio::ip::tcp::socket neverReads(io);
        neverReads.open(asio::ip::tcp::v4());
        // A 4096-byte receive buffer, set before connecting, keeps the socket's window small, so
        // the server's replies soon back up.
        neverReads.set_option(asio::socket_base::receive_buffer_size(4096));
        neverReads.connect({asio::ip::make_address("127.0.0.1"), port});
        neverReads.non_blocking(true);
        // One session initiate followed by 10000 token-passing PDUs, each carrying the identify
        // frame. A single non-blocking write_some sends whatever fits, and its error is not
        // checked.
        auto flood = hart::ip::encodeMessage(hart::ip::makeMessage(hart::ip::MessageType::request,
                                                                   hart::ip::MessageId::sessionInitiate, 1,
                                                                   hart::ip::encodeSessionInitiate({true, 60000})));
        const auto pdus = repeated(
            hart::ip::encodeMessage(hart::ip::makeMessage(
                hart::ip::MessageType::request, hart::ip::MessageId::tokenPassingPdu, 2, hart::encodeFrame(identify))),
            10000);
        flood.insert(flood.end(), pdus.begin(), pdus.end());
        asio::error_code full;
        neverReads.write_some(asio::buffer(flood), full);

        ASSERT_EQ(kill(served.pid, signal), 0);
        // Closing within signalBound shows the server does not wait to flush replies to a client
        // that never reads.
        EXPECT_TRUE(closedWithin(neverReads.native_handle(), signalBound)) << "signal " << signal;
        int status = 0;
        ASSERT_TRUE(endsWithin(served.pid, exitBound, status)) << "signal " << signal;
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // One line says it stopped, and how.
        EXPECT_EQ(support::restOf(served), "stopped serving on 127.0.0.1:" + std::to_string(port) +
                                               (signal == SIGINT ? " (interrupted)\n" : " (terminated)\n"));
    }
}

// An IPv6 address in brackets, to listen on and to reach the device at.
TEST(DdhostServe, ListensOnIpv6AndIsReachedThere) {
    // Port 0 in brackets on ::1, so the system picks the port.
    const auto served = support::startDdhostServe({"--listen", "[::1]:0"});
    ASSERT_GT(served.pid, 0);
    const std::string before = "listening on [::1]:";
    ASSERT_EQ(served.firstLine.rfind(before, 0), 0U) << served.firstLine;
    // The port is the text after the bracketed address up to the next space, and the scan then
    // reaches the device at that port over IPv6.
    const auto port = served.firstLine.substr(before.size(), served.firstLine.find(' ', before.size()) - before.size());
    const auto found = support::runDdhost({"scan", "--device", "hart-ip://[::1]:" + port, "--json"});
    // The server is stopped before the assertions, so a failed check does not leave it running.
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
    // Malformed --listen values are caught while parsing, with status 2 and exact messages: a port
    // above 65535, an IPv6 address without brackets, a host name, and a bracketed address with no
    // port.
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
    // An acceptor bound to port 0 holds a free port for this iteration, so serve's listen on it
    // fails with status 1 and the system's error text.
    for (const auto* address : {"127.0.0.1", "::1"}) {
        const asio::ip::tcp::acceptor taken(io, {asio::ip::make_address(address), 0});
        const auto listen = hart::ip::endpointText(address, taken.local_endpoint().port());
        const auto refused = support::runDdhost({"serve", "--listen", listen});
        EXPECT_EQ(refused.status, 1) << listen;
        EXPECT_EQ(refused.err, "ddhost: cannot listen on " + listen + ": Address already in use\n");
    }
}

}  // namespace
