// The traced transport: every frame both ways as one line, and the access
// code (4711 = 12 67 here) never in it, whatever the device answers.
#include "device/traced_transport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/device.hpp"

namespace {

using namespace std::chrono_literals;

// Every request and reply in this file goes to this one long-form address, so each traced frame
// starts with the same text, 2A:4D:0A13EC.
const auto device = hart::Address::longForm(0x2A, 0x4D, 0x0A13EC);

// Builds a request to the shared address and leaves the frame type at the Frame default; only the
// reply builders set a type.
hart::Frame request(std::uint8_t command, hart::Bytes data) {
    hart::Frame frame;
    frame.address = device;
    frame.command = command;
    frame.data = std::move(data);
    return frame;
}

// Encodes the reply as a device would put it on the wire, so the traced transport gets raw bytes
// and has to parse them itself before it can decide what to mask. The trace's bc counts the
// response code and status byte plus the data: the 4 bytes of codeWrite show as bc 6, and empty
// data shows as bc 2.
hart::Bytes reply(std::uint8_t command, std::uint8_t responseCode, hart::Bytes data) {
    hart::Frame frame;
    frame.type = hart::FrameType::reply;
    frame.address = device;
    frame.command = command;
    frame.responseCode = responseCode;
    frame.data = std::move(data);
    return hart::encodeFrame(frame);
}

// Changes only the last byte, so the frame keeps its full length but no longer parses; the
// expected lines show it traced as a checksum mismatch.
hart::Bytes withBadChecksum(hart::Bytes bytes) {
    bytes.back() ^= 0x5A;
    return bytes;
}

// Answers every request with the same bytes and keeps what it was asked.
class CannedTransport : public devicelink::Transport {
public:
    // A nullopt answer stands for a device that stays silent, and the same answer is returned on
    // every exchange.
    explicit CannedTransport(std::optional<hart::Bytes> answer) : answer_(std::move(answer)) {}

    // Keeps the frame exactly as it arrived, so the tests can check that the traced layer passed
    // the code on unmasked; the timeout is ignored.
    std::optional<hart::Bytes> exchange(const hart::Frame& sent, std::chrono::milliseconds /*timeout*/) override {
        requests.push_back(sent);
        return answer_;
    }
    [[nodiscard]] std::string name() const override { return "canned"; }

    std::vector<hart::Frame> requests;

private:
    std::optional<hart::Bytes> answer_;
};

// The members are built in declaration order, so loaded, inner and out exist before traced is
// constructed with references to them.
struct Traced {
    explicit Traced(std::optional<hart::Bytes> answer) : inner(std::move(answer)), traced(inner, loaded.session, out) {}

    support::LoadedDevice loaded;
    CannedTransport inner;
    std::ostringstream out;
    refhost::TracedTransport traced;
};

const hart::Bytes codeWrite{0x89, 0x00, 0x12, 0x67};  // index 137, unit_none 0, the code

// The first half checks that the code reaches the inner transport in clear, that the reply comes
// back byte for byte, and that name() is the inner transport's. The second half checks that
// silence comes back as nullopt, with the request still masked and the timeout that was given, 100
// ms, in the trace.
TEST(TracedTransport, PassesFramesOnUnchanged) {
    const auto answer = reply(145, 0, codeWrite);
    Traced link(answer);
    const auto sent = request(145, codeWrite);
    EXPECT_EQ(link.traced.exchange(sent, 100ms), answer);
    ASSERT_EQ(link.inner.requests.size(), 1U);
    EXPECT_EQ(link.inner.requests[0].command, 145);
    EXPECT_EQ(link.inner.requests[0].data, codeWrite);
    EXPECT_EQ(link.traced.name(), "canned");

    Traced silent(std::nullopt);
    EXPECT_EQ(silent.traced.exchange(sent, 100ms), std::nullopt);
    EXPECT_EQ(silent.out.str(),
              "-> 2A:4D:0A13EC P cmd 145 bc 4 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****\n"
              "<- no answer within 100 ms\n");
}

// Across these cases, a frame is decoded with names only when it is a read or write of index 137
// with exactly four data bytes, in a reply with response code 0 to the same command and index. A
// frame that is one byte short or long, carries another command number, answers a read of another
// index, has a nonzero code or does not parse has its data shown only as **, and a parse error's
// checksums are masked too.
TEST(TracedTransport, MasksTheCodeWhereverTheFrameCouldHoldIt) {
    struct Case {
        const char* what;
        hart::Frame sent;
        hart::Bytes answer;
        const char* lines;
    };
    const std::vector<Case> cases{
        {"the code written and echoed", request(145, codeWrite), reply(145, 0, codeWrite),
         "-> 2A:4D:0A13EC P cmd 145 bc 4 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****\n"
         "<- 2A:4D:0A13EC P cmd 145 bc 6 rc 0 ds 0x00 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****\n"},
        {"the code read", request(144, {0x89}), reply(144, 0, codeWrite),
         "-> 2A:4D:0A13EC P cmd 144 bc 1 | 89\n"
         "<- 2A:4D:0A13EC P cmd 144 bc 6 rc 0 ds 0x00 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****\n"},
        {"a reply one byte short", request(144, {0x89}), reply(144, 0, {0x89, 0x00, 0x12}),
         "-> 2A:4D:0A13EC P cmd 144 bc 1 | 89\n"
         "<- 2A:4D:0A13EC P cmd 144 bc 5 rc 0 ds 0x00 | ** ** **\n"},
        {"a reply one byte long", request(144, {0x89}), reply(144, 0, {0x89, 0x00, 0x12, 0x67, 0x00}),
         "-> 2A:4D:0A13EC P cmd 144 bc 1 | 89\n"
         "<- 2A:4D:0A13EC P cmd 144 bc 7 rc 0 ds 0x00 | ** ** ** ** **\n"},
        {"a reply with another command number", request(145, codeWrite), reply(3, 0, codeWrite),
         "-> 2A:4D:0A13EC P cmd 145 bc 4 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****\n"
         "<- 2A:4D:0A13EC P cmd 3 bc 6 rc 0 ds 0x00 | ** ** ** **\n"},
        {"another command's reply to a request without a secret", request(13, {}), reply(144, 0, codeWrite),
         "-> 2A:4D:0A13EC P cmd 13 bc 0\n"
         "<- 2A:4D:0A13EC P cmd 144 bc 6 rc 0 ds 0x00 | ** ** ** **\n"},
        {"the code's reply to a read of another member", request(144, {0x02}), reply(144, 0, codeWrite),
         "-> 2A:4D:0A13EC P cmd 144 bc 1 | 02\n"
         "<- 2A:4D:0A13EC P cmd 144 bc 6 rc 0 ds 0x00 | ** ** ** **\n"},
        {"an error-only reply to the code's write", request(145, codeWrite), reply(145, 7, codeWrite),
         "-> 2A:4D:0A13EC P cmd 145 bc 4 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****\n"
         "<- 2A:4D:0A13EC P cmd 145 bc 6 rc 7 ds 0x00 | ** ** ** **\n"},
        {"a reply that does not parse", request(145, codeWrite), withBadChecksum(reply(145, 0, codeWrite)),
         "-> 2A:4D:0A13EC P cmd 145 bc 4 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****\n"
         "<- unreadable | ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** | checksum 0x**, computed 0x**\n"},
        {"a reply cut inside its header",
         request(145, codeWrite),
         {0x86, 0x2A, 0x4D},
         "-> 2A:4D:0A13EC P cmd 145 bc 4 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****\n"
         "<- unreadable | ** ** ** | frame ends early: 5 more bytes needed at least\n"},
        {"a request one byte short", request(145, {0x89, 0x00, 0x12}), reply(145, 5, {}),
         "-> 2A:4D:0A13EC P cmd 145 bc 3 | ** ** **\n"
         "<- 2A:4D:0A13EC P cmd 145 bc 2 rc 5 ds 0x00\n"},
        {"a request one byte long", request(145, {0x89, 0x00, 0x12, 0x67, 0x00}), reply(145, 5, {}),
         "-> 2A:4D:0A13EC P cmd 145 bc 5 | ** ** ** ** **\n"
         "<- 2A:4D:0A13EC P cmd 145 bc 2 rc 5 ds 0x00\n"},
    };
    // A fresh Traced per case means each output holds only that case's two lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Traced link(c.answer);
        // The returned bytes are dropped because only the trace is compared here.
        static_cast<void>(link.traced.exchange(c.sent, 100ms));
        EXPECT_EQ(link.out.str(), c.lines);
    }
}

// Masking is no blanket: a frame that cannot hold the code is traced whole.
TEST(TracedTransport, ShowsWhatCannotHoldTheCode) {
    // Command 13 carries no index 137, so both frames are traced whole and the reply line ends
    // with its decoded tag.
    Traced link(reply(13, 0, {0x40, 0x8B, 0x53, 0x24, 0xD8, 0x20}));
    static_cast<void>(link.traced.exchange(request(13, {}), 100ms));
    EXPECT_EQ(link.out.str(),
              "-> 2A:4D:0A13EC P cmd 13 bc 0\n"
              "<- 2A:4D:0A13EC P cmd 13 bc 8 rc 0 ds 0x00 | 40 8B 53 24 D8 20 | tag=\"PH-SIM\"\n");

    // An unreadable reply to command 13 is still masked in full, since without a parse nothing
    // shows that it lacks the code. The check skips the request line by taking the text after the
    // first newline.
    Traced unreadable(withBadChecksum(reply(13, 0, {})));
    static_cast<void>(unreadable.traced.exchange(request(13, {}), 100ms));
    EXPECT_EQ(unreadable.out.str().substr(unreadable.out.str().find('\n') + 1),
              "<- unreadable | ** ** ** ** ** ** ** ** ** ** ** | checksum 0x**, computed 0x**\n");
}

}  // namespace
