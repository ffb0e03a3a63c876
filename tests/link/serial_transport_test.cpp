/*
 * Tests the serial transport against the slave end of a pseudo-terminal. Either ScriptedModem or
 * the simulator's PtyDevice serves the master end. ScriptedModem reads one request per answerNext
 * call on a thread of its own, then writes back the pieces the test scripts for it. The test reads
 * the recorded requests only after finish() or the next answerNext has joined that thread. The
 * tests check how many preambles go out, which bytes of a noisy line are handed up as the reply,
 * the error texts when a port cannot be opened or is already held, and a full exchange with the
 * simulator.
 */
#include "link/serial_transport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <thread>

#include "connect/device_url.hpp"
#include "sim/pty_device.hpp"
#include "sim/sim_bench.hpp"

namespace {

using namespace std::chrono_literals;

// Only the short-form address is set; everything else keeps the Frame defaults. The simulator test
// below gets a command-0 reply to it.
hart::Frame identify(std::uint8_t address = 0) {
    hart::Frame frame;
    frame.address = hart::Address::shortForm(address);
    return frame;
}

// The reply keeps the request's address and command, so it answers that request. Only the frame
// type and the data change.
hart::Frame replyTo(const hart::Frame& request, hart::Bytes data = {0x01, 0x02}) {
    auto reply = request;
    reply.type = hart::FrameType::reply;
    reply.data = std::move(data);
    return reply;
}

// Concatenates the parts in order, e.g. {0x13}, {0xFF, 0x02} gives 0x13 0xFF 0x02.
hart::Bytes joined(std::initializer_list<hart::Bytes> parts) {
    hart::Bytes bytes;
    for (const auto& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// The far end of a pseudo-terminal, played by the test: it reads each request
// the transport sends and answers with what `answer` makes of it, in pieces
// with pauses between, as a modem would hand them on.
class ScriptedModem {
public:
    struct Piece {
        hart::Bytes bytes;
        std::chrono::milliseconds pauseBefore{0};
    };
    using Answer = std::function<std::vector<Piece>(const hart::Bytes& request)>;

    // grantpt and unlockpt must run before the transport can open the slave at path_. Raw mode
    // keeps the terminal from translating, echoing or line-buffering frame bytes.
    ScriptedModem() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        grantpt(master_);
        unlockpt(master_);
        path_ = ptsname(master_);
        termios settings{};
        tcgetattr(master_, &settings);
        cfmakeraw(&settings);
        tcsetattr(master_, TCSANOW, &settings);
    }
    // Joins before closing, so the answering thread never writes to a closed descriptor.
    ~ScriptedModem() {
        if (answering_.joinable()) {
            answering_.join();
        }
        ::close(master_);
    }
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }

    // Answers the next request on its own thread; `requests` gets every request's bytes.
    void answerNext(Answer answer) {
        if (answering_.joinable()) {
            answering_.join();
        }
        // Only one answering thread exists at a time. `requests` is filled here and must be read
        // only after a join.
        answering_ = std::thread([this, answer = std::move(answer)] {
            const auto request = readRequest();
            requests.push_back(request);
            for (const auto& piece : answer(request)) {
                if (piece.pauseBefore.count() > 0) {
                    std::this_thread::sleep_for(piece.pauseBefore);  // the modem's pause, not the test waiting
                }
                // Each piece must go out in a single write; a short write fails the test.
                EXPECT_EQ(::write(master_, piece.bytes.data(), piece.bytes.size()),
                          static_cast<ssize_t>(piece.bytes.size()));
            }
        });
    }
    void finish() {
        if (answering_.joinable()) {
            answering_.join();
        }
    }

    std::vector<hart::Bytes> requests;

private:
    // Accumulates bytes until a whole serial frame parses. After 5 s with nothing to read it fails
    // the test and returns whatever partial bytes it has. A read that returns 0 or an error also
    // ends the loop.
    hart::Bytes readRequest() {
        hart::Bytes bytes;
        while (hart::parseFrame(bytes, hart::Medium::serial).outcome != hart::ParseResult::Outcome::frame) {
            pollfd ready{master_, POLLIN, 0};
            if (::poll(&ready, 1, 5000) <= 0) {
                ADD_FAILURE() << "no request came";
                break;
            }
            std::array<std::uint8_t, 64> buffer{};
            const auto count = ::read(master_, buffer.data(), buffer.size());
            if (count <= 0) {
                break;
            }
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
        }
        return bytes;
    }

    int master_ = -1;
    std::string path_;
    std::thread answering_;
};

// Counts the leading 0xFF bytes, e.g. FF FF FF 02 … gives 3.
std::size_t preamblesOf(const hart::Bytes& bytes) {
    return static_cast<std::size_t>(std::find_if(bytes.begin(), bytes.end(), [](auto b) { return b != 0xFF; }) -
                                    bytes.begin());
}

// Before setRequestPreambles, short and long addresses both get 20 preambles. After it, the
// device's own count is used, but never fewer than 5: a count of 7 gives 7, and 1 gives 5. The
// scripted reply carries 5 preambles of its own.
TEST(SerialTransport, SendsTwentyPreamblesUntilTheDeviceToldItsOwnCount) {
    ScriptedModem modem;
    devicelink::SerialTransport transport(modem.path(), "serial:modem");
    const auto device = hart::Address::longForm(0x26, 0x4D, 0x0A13EC);
    auto longFrame = identify();
    longFrame.address = device;
    const auto answer = [](const hart::Bytes& request) {
        return std::vector<ScriptedModem::Piece>{
            {hart::encodeFrame(replyTo(hart::decodeFrame(request, hart::Medium::serial)), 5)}};
    };
    modem.answerNext(answer);
    ASSERT_TRUE(transport.exchange(identify(), 1000ms).has_value());
    modem.answerNext(answer);
    ASSERT_TRUE(transport.exchange(longFrame, 1000ms).has_value());
    transport.setRequestPreambles(device, 7);
    modem.answerNext(answer);
    ASSERT_TRUE(transport.exchange(longFrame, 1000ms).has_value());
    // A device that asks for fewer than five still gets five.
    transport.setRequestPreambles(device, 1);
    modem.answerNext(answer);
    ASSERT_TRUE(transport.exchange(longFrame, 1000ms).has_value());
    modem.finish();
    ASSERT_EQ(modem.requests.size(), 4U);
    EXPECT_EQ(preamblesOf(modem.requests[0]), 20U);
    EXPECT_EQ(preamblesOf(modem.requests[1]), 20U);
    EXPECT_EQ(preamblesOf(modem.requests[2]), 7U);
    EXPECT_EQ(preamblesOf(modem.requests[3]), 5U);
}

// What comes back on the line, and what the transport hands up of it.
TEST(SerialTransport, TakesTheReplyOutOfWhatTheLineBrings) {
    const auto request = identify();
    // Encoded with 5 preambles, as a device would send it. fromDelimiter is the same frame as the
    // transport should hand it up.
    const auto reply = hart::encodeFrame(replyTo(request), 5);
    const auto fromDelimiter = hart::encodeFrame(replyTo(request));
    auto damaged = reply;
    // Flips every bit of the last byte, so the frame no longer checks out.
    damaged.back() ^= 0xFF;
    auto burst = replyTo(request);
    burst.type = hart::FrameType::burst;
    struct Case {
        const char* what;
        std::vector<ScriptedModem::Piece> line;
        std::optional<hart::Bytes> handedUp;
    };
    // Whatever precedes the reply (noise, the echo of our own request, a burst frame) is passed
    // over. A reply split 50 ms apart is joined. A damaged or cut-off reply is still handed up
    // from its delimiter on, skipping its 5 preambles. Silence or noise alone gives nullopt once
    // the 400 ms run out.
    const std::vector<Case> cases{
        {"the reply alone", {{reply}}, fromDelimiter},
        {"noise, our own request echoed and a burst frame first",
         {{joined({{0x13, 0x00, 0xFF}, hart::encodeFrame(request, 20), hart::encodeFrame(burst, 3)})}, {reply}},
         fromDelimiter},
        {"the reply in pieces a little apart",
         {{{reply.begin(), reply.begin() + 7}}, {{reply.begin() + 7, reply.end()}, 50ms}},
         fromDelimiter},
        {"a damaged reply, as it came", {{damaged}}, hart::Bytes(damaged.begin() + 5, damaged.end())},
        {"a reply that stops halfway, as far as it came",
         {{{reply.begin(), reply.end() - 3}}},
         hart::Bytes(reply.begin() + 5, reply.end() - 3)},
        {"silence", {}, std::nullopt},
        {"noise only", {{{0x00, 0x13, 0x37}}}, std::nullopt},
    };
    ScriptedModem modem;
    devicelink::SerialTransport transport(modem.path(), "serial:modem");
    for (const auto& c : cases) {
        // The lambda holds `c` by reference. This is valid because finish() joins the answering
        // thread before the loop moves to the next case.
        modem.answerNext([&](const hart::Bytes&) { return c.line; });
        EXPECT_EQ(transport.exchange(request, 400ms), c.handedUp) << c.what;
        modem.finish();
    }
}

TEST(SerialTransport, NamesThePortItCannotOpen) {
    try {
        // The error text names the port by the second argument, the device name, followed by the
        // system's reason.
        devicelink::SerialTransport transport("/nonexistent/ttyHART", "serial:/nonexistent/ttyHART");
        ADD_FAILURE() << "opened a port that is not there";
    } catch (const devicelink::LinkError& error) {
        EXPECT_STREQ(error.what(), "cannot connect to serial:/nonexistent/ttyHART: no such file or directory");
    }
    const auto url = devicelink::parseDeviceUrl("serial:/dev/ttyUSB0");
    EXPECT_EQ(url.kind, devicelink::DeviceUrl::Kind::serial);
    EXPECT_EQ(url.serialPath, "/dev/ttyUSB0");
}

// Two masters on one line would garble each other's frames: the second is refused until the first lets go.
TEST(SerialTransport, HasThePortToItself) {
    const ScriptedModem modem;
    // The optional lets the first transport be destroyed at a chosen point while the modem stays
    // open.
    std::optional<devicelink::SerialTransport> first(std::in_place, modem.path(), "serial:" + modem.path());
    try {
        devicelink::SerialTransport second(modem.path(), "serial:" + modem.path());
        ADD_FAILURE() << "a second transport opened the port";
    } catch (const devicelink::LinkError& error) {
        // Unlike the open failure, this text names the path itself rather than the device name.
        EXPECT_EQ(error.what(), "serial port " + modem.path() + " is in use");
    }
    first.reset();
    // Once the first transport is gone, the port can be opened again.
    EXPECT_NO_THROW(devicelink::SerialTransport(modem.path(), "serial:" + modem.path()));
}

// The simulated transmitter behind its pseudo-terminal, with each character a character time apart.
TEST(SerialTransport, TalksToTheSimulatorOnItsPseudoTerminal) {
    // Runs once without and once with character-time pacing. Either way, one reply must arrive
    // within 1 s.
    for (const bool lineTiming : {false, true}) {
        support::SimBench bench;
        asio::io_context io;
        sim::PtyDevice pty(io, bench.device, lineTiming, sim::steadyClock());
        std::thread serving([&] { io.run(); });
        {
            devicelink::SerialTransport transport(pty.path(), "serial:" + pty.path());
            const auto bytes = transport.exchange(identify(), 1000ms);
            ASSERT_TRUE(bytes.has_value()) << "line timing " << lineTiming;
            const auto reply = hart::decodeFrame(*bytes, hart::Medium::ip);
            EXPECT_EQ(reply.command, 0);
            EXPECT_EQ(reply.responseCode, 0);
            // Nothing answers at short address 5, so the exchange gives nothing after 300 ms.
            EXPECT_FALSE(transport.exchange(identify(5), 300ms).has_value());
        }
        // stop runs on the io thread, after which io.run() runs out of work and returns, letting
        // the join finish.
        asio::post(io, [&] { pty.stop(); });
        serving.join();
    }
}

}  // namespace
