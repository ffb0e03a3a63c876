// The pseudo-terminal device never waits for its client, and its line is half duplex.
#include "sim/pty_device.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "sim/sim_bench.hpp"

namespace {

using namespace std::chrono_literals;

hart::Bytes pollWithPreambles() {
    hart::Frame poll;
    poll.address = hart::Address::shortForm(0);
    return hart::encodeFrame(poll, 5);
}

// The client's end of the terminal, raw and without waiting.
struct TerminalClient {
    explicit TerminalClient(const std::string& path)
        : fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {  // NOLINT(cppcoreguidelines-pro-type-vararg)
        EXPECT_GE(fd, 0) << path;
        termios settings{};
        tcgetattr(fd, &settings);
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
    }
    ~TerminalClient() { ::close(fd); }
    TerminalClient(const TerminalClient&) = delete;
    TerminalClient& operator=(const TerminalClient&) = delete;

    void write(const hart::Bytes& bytes) const {
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the terminal holds for the client now.
    [[nodiscard]] hart::Bytes readAll() const {
        hart::Bytes received;
        std::array<std::uint8_t, 4096> buffer{};
        for (;;) {
            const auto count = ::read(fd, buffer.data(), buffer.size());
            if (count <= 0) {
                return received;
            }
            received.insert(received.end(), buffer.begin(), buffer.begin() + count);
        }
    }

    int fd;
};

// The device answers on the test's thread; each request is written, then its handler run.
TEST(PtyDevice, DiscardsRepliesNobodyReadsInsteadOfWaiting) {
    support::SimBench bench;
    asio::io_context io;
    sim::PtyDevice pty(io, bench.device, false, sim::steadyClock());
    const TerminalClient client(pty.path());
    const auto request = pollWithPreambles();
    hart::Bytes reply;
    for (int i = 0; i < 2; ++i) {  // the second reply no longer reports the cold start
        client.write(request);
        io.run_one();
        reply = client.readAll();
    }
    ASSERT_EQ(hart::parseFrame(reply, hart::Medium::serial).count, reply.size());

    // Far more replies than the terminal holds, and the client reads none of them. A device that waited
    // for the client would hang the test: the watchdog then reads for the client, so that it ends.
    std::promise<void> finished;
    std::jthread watchdog([&client, done = finished.get_future()] {
        if (done.wait_for(60s) == std::future_status::ready) {
            return;
        }
        ADD_FAILURE() << "the device waited for a client that does not read";
        while (done.wait_for(10ms) != std::future_status::ready) {
            (void)client.readAll();
        }
    });
    constexpr std::size_t unread = 1500;  // some 45 KB of replies; the terminal holds about 16 KB
    for (std::size_t i = 0; i < unread; ++i) {
        client.write(request);
        io.run_one();
    }
    finished.set_value();
    watchdog.join();

    // What is left is whole replies, the last one among them, and far fewer than were sent.
    const auto held = client.readAll();
    ASSERT_GE(held.size(), reply.size());
    EXPECT_LT(held.size(), unread * reply.size());
    EXPECT_EQ(held.size() % reply.size(), 0U);
    EXPECT_TRUE(std::equal(reply.rbegin(), reply.rend(), held.rbegin()));

    client.write(request);
    io.run_one();
    EXPECT_EQ(client.readAll(), reply);
}

// Paced at 1200 bit/s a command-0 reply takes about 300 ms; the rest of a burst came while it was sent.
TEST(PtyDevice, LosesRequestsThatArriveWhileItAnswers) {
    support::SimBench bench;
    asio::io_context io;
    sim::PtyDevice pty(io, bench.device, true, sim::steadyClock());
    const TerminalClient client(pty.path());
    const auto request = pollWithPreambles();
    hart::Bytes burst;
    for (int i = 0; i < 20; ++i) {
        burst.insert(burst.end(), request.begin(), request.end());
    }
    client.write(burst);
    io.run_for(1500ms);
    const auto answered = client.readAll();
    const auto parsed = hart::parseFrame(answered, hart::Medium::serial);
    EXPECT_EQ(parsed.outcome, hart::ParseResult::Outcome::frame);
    EXPECT_EQ(parsed.count, answered.size()) << "one reply, not one per request";

    // Once the answer is out, the next request is heard.
    client.write(request);
    io.run_for(1000ms);
    const auto next = client.readAll();
    EXPECT_EQ(hart::parseFrame(next, hart::Medium::serial).outcome, hart::ParseResult::Outcome::frame);
}

}  // namespace
