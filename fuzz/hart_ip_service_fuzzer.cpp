// The simulated transmitter's HART-IP service without sockets. The input is a
// run of records, each one byte that picks the client and what it does, one
// byte of length and that many bytes for it to send:
// the low three bits number the client, bit 3 makes it a datagram client, and
// the top two bits say what it does: 0 and 1 send, 2 disconnects, 3 lets
// length tenths of a second pass and expires.
// Everything the service sends must be one whole HART-IP message and no
// request; sessions stay within the limit; and afterwards a new client still
// gets a session and an answer to its keep-alive.
// Thousands of inputs a second: no sockets and no real time (the clock is a
// number the input moves on). The transmitter is built once, as its start
// reads the whole description, and keeps what inputs write to it; each input
// gets a service of its own, so that no session or half message carries over.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hart/hart_ip.hpp"
#include "refhost/component.hpp"
#include "sim/hart_ip_service.hpp"
#include "sim/transmitter.hpp"

namespace {

namespace ip = hart::ip;
using namespace std::chrono_literals;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "HART-IP service: %s\n", what);
        std::abort();
    }
}

// Every message sent whole and a response, a NAK or an error; returns the messages.
std::vector<ip::Message> sent(const sim::ServiceOutput& output) {
    std::vector<ip::Message> messages;
    for (const auto& message : output.messages) {
        const auto parsed = ip::parseMessage(message.bytes);
        check(parsed.outcome == ip::ParseResult::Outcome::message && parsed.count == message.bytes.size(),
              "sent bytes that are not one whole message");
        check(parsed.message.type != static_cast<std::uint8_t>(ip::MessageType::request), "sent a request");
        messages.push_back(parsed.message);
    }
    return messages;
}

hart::Bytes request(ip::MessageId id, std::uint16_t sequence, hart::Bytes body = {}) {
    return ip::encodeMessage(ip::makeMessage(ip::MessageType::request, id, sequence, std::move(body)));
}

// Only moves on, across inputs too, so that the transmitter's own times
// (a restart's silence) pass as they would.
std::chrono::milliseconds now{0};

sim::Options onTheFuzzersClock() {
    sim::Options options;
    options.clock = [] { return now; };
    return options;
}

sim::Transmitter& transmitter() {
    static const refhost::Component component{DD_COMPONENT_PATH};
    static sim::Transmitter device(component, onTheFuzzersClock());
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sim::ServiceLimits limits;
    sim::HartIpService service(transmitter(), limits, [] { return now; });

    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t action = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const hart::ByteView bytes(data + at + 2, length);
        at += 2 + length;
        const bool datagram = (action & 0x08) != 0;
        const auto number = std::to_string(action & 0x07);
        const sim::ClientId client = datagram ? "udp 10.0.0." + number + ":5094" : "tcp " + number;
        switch (action >> 6) {
            case 0:
            case 1:
                sent(datagram ? service.receiveDatagram(client, bytes) : service.receiveStream(client, bytes));
                break;
            case 2:
                service.disconnect(client);
                break;
            default:
                now += std::chrono::milliseconds(length) * 100;
                service.expire();
                break;
        }
        check(service.sessions() <= limits.sessions, "more sessions than the limit");
    }

    // Sixteen fuzzed clients at most could hold every session; close them, as a server whose clients left.
    for (int number = 0; number < 8; ++number) {
        service.disconnect("tcp " + std::to_string(number));
    }
    now += limits.longestInactivity + 1ms;
    service.expire();
    const auto started = sent(service.receiveStream(
        "tcp probe", request(ip::MessageId::sessionInitiate, 1, ip::encodeSessionInitiate({true, 60000}))));
    check(started.size() == 1 && started.front().status == 0, "no session for a new client");
    const auto kept = sent(service.receiveStream("tcp probe", request(ip::MessageId::keepAlive, 2)));
    check(kept.size() == 1 && kept.front().status == 0 && kept.front().sequence == 2, "a keep-alive not answered");
    return 0;
}
