#include "sim/serial_line.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "sim/pty_device.hpp"
#include "sim/sim_bench.hpp"

namespace {

using namespace std::chrono_literals;

hart::Bytes pollWithPreambles(std::size_t preambles) {
    hart::Frame poll;
    poll.address = hart::Address::shortForm(0);
    return hart::encodeFrame(poll, preambles);
}

TEST(SerialLine, AnswersWithPreamblesAndResynchronisesAfterNoiseAndGaps) {
    support::SimBench bench;
    sim::SerialLine line(bench.device, 50ms);
    // Noise, then a request in two pieces close together.
    auto bytes = hart::Bytes{0x13, 0x00};
    const auto request = pollWithPreambles(5);
    bytes.insert(bytes.end(), request.begin(), request.begin() + 6);
    EXPECT_TRUE(line.receive(bytes, 0ms).empty());
    const auto replies = line.receive(hart::ByteView(request).subspan(6), 10ms);
    ASSERT_EQ(replies.size(), 1U);
    const auto reply = hart::decodeFrame(replies.front().bytes, hart::Medium::serial);
    EXPECT_EQ(reply.command, 0);
    EXPECT_EQ(replies.front().bytes.front(), 0xFF);
    EXPECT_EQ(std::count(replies.front().bytes.begin(), replies.front().bytes.begin() + 5, 0xFF), 5);

    // Half a frame, a long gap, then a whole frame: only the whole one is answered.
    EXPECT_TRUE(line.receive(hart::ByteView(request).first(7), 100ms).empty());
    EXPECT_EQ(line.receive(request, 200ms).size(), 1U);
    // One preamble is no start of a message.
    EXPECT_TRUE(line.receive(pollWithPreambles(1), 300ms).empty());
}

// A megabyte of preambles or garbage, as a stuck modem or a wrong port sends them, in
// reads of a pseudo-terminal's size: the line keeps no more than a frame's worth
// and still answers the request that follows.
TEST(SerialLine, PassesOverFloodsWithABoundedBuffer) {
    const auto pattern = [](hart::Bytes unit) {
        hart::Bytes flood;
        while (flood.size() < 1'000'000) {
            flood.insert(flood.end(), unit.begin(), unit.end());
        }
        return flood;
    };
    auto badChecksum = pollWithPreambles(3);
    badChecksum.back() ^= 0x01;
    const struct {
        const char* name;
        hart::Bytes flood;
    } floods[] = {
        {"preambles", pattern({0xFF})},
        {"noise", pattern({0x13, 0x00, 0x7E})},
        {"preambles then no delimiter", pattern({0xFF, 0xFF, 0xFF, 0x33})},
        {"frames with a wrong checksum", pattern(badChecksum)},
    };
    constexpr std::size_t bound = hart::maximumPreambles + sim::longestFrame - 1;
    for (const auto& [name, flood] : floods) {
        SCOPED_TRACE(name);
        support::SimBench bench;
        sim::SerialLine line(bench.device, 50ms);
        const hart::ByteView all(flood);
        for (std::size_t at = 0; at < all.size(); at += 4096) {
            EXPECT_TRUE(line.receive(all.subspan(at, std::min<std::size_t>(4096, all.size() - at)), 0ms).empty());
            ASSERT_LE(line.buffered(), bound) << "after " << at << " bytes";
        }
        // The same flood in one piece.
        EXPECT_TRUE(line.receive(all, 0ms).empty());
        EXPECT_LE(line.buffered(), bound);
        EXPECT_EQ(line.receive(pollWithPreambles(5), 0ms).size(), 1U);
        EXPECT_EQ(line.buffered(), 0U);
    }
}

// Opens the terminal raw, sends a poll and reads the whole reply frame; `characters` counts what came.
hart::Frame pollOverPty(const std::string& path, std::size_t& characters) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0) << path;
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
    const auto request = pollWithPreambles(20);
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    hart::Bytes received;
    hart::ParseResult parsed;
    while (parsed.outcome != hart::ParseResult::Outcome::frame) {
        std::array<std::uint8_t, 64> buffer{};
        const auto count = ::read(fd, buffer.data(), buffer.size());
        if (count <= 0) {
            ADD_FAILURE() << "the terminal ended";
            break;
        }
        received.insert(received.end(), buffer.begin(), buffer.begin() + count);
        parsed = hart::parseFrame(received, hart::Medium::serial);
    }
    ::close(fd);
    characters = received.size();
    return parsed.frame;
}

TEST(PtyDevice, AnswersOnThePseudoTerminal) {
    for (const bool lineTiming : {false, true}) {
        support::SimBench bench;
        asio::io_context io;
        sim::PtyDevice pty(io, bench.device, lineTiming, sim::steadyClock());
        std::thread serving([&] { io.run(); });
        const auto started = std::chrono::steady_clock::now();
        std::size_t characters = 0;
        EXPECT_EQ(pollOverPty(pty.path(), characters).responseCode, 0);
        if (lineTiming) {
            // The reply's characters leave one character time apart.
            EXPECT_GE(std::chrono::steady_clock::now() - started,
                      static_cast<std::int64_t>(characters - 1) * sim::characterTime);
        }
        asio::post(io, [&] { pty.stop(); });
        serving.join();
    }
}

}  // namespace
