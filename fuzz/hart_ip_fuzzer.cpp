// HART-IP messages from a TCP stream: every message found must encode back to
// the bytes it was read from; a session-initiate body and a token-passing
// body go on to their own parsers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hart/frame.hpp"
#include "hart/hart_ip.hpp"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "HART-IP parser: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ip = hart::ip;
    hart::ByteView rest(data, size);
    while (true) {
        const auto result = ip::parseMessage(rest);
        if (result.outcome == ip::ParseResult::Outcome::needMore) {
            check(result.count > 0, "asks for no more bytes");
            break;
        }
        if (result.outcome == ip::ParseResult::Outcome::invalid) {
            check(!result.reason.empty(), "an invalid message without a reason");
            break;
        }
        check(result.count >= ip::headerSize && result.count <= rest.size(), "a message of impossible length");
        const auto& message = result.message;
        const auto encoded = ip::encodeMessage(message);
        check(encoded.size() == result.count && std::equal(encoded.begin(), encoded.end(), rest.begin()),
              "a message that encodes otherwise");
        if (message.id == static_cast<std::uint8_t>(ip::MessageId::sessionInitiate)) {
            if (const auto body = ip::decodeSessionInitiate(message.body)) {
                // A master type other than 0 and 1 reads as a secondary master and does not come back.
                const auto again = ip::encodeSessionInitiate(*body);
                check(message.body.size() >= again.size() &&
                          (message.body[0] > 1 || std::equal(again.begin(), again.end(), message.body.begin())),
                      "a session-initiate body that encodes otherwise");
            }
        }
        if (message.id == static_cast<std::uint8_t>(ip::MessageId::tokenPassingPdu)) {
            try {
                const auto frame = hart::decodeFrame(message.body, hart::Medium::ip);
                check(hart::encodeFrame(frame) == message.body, "a PDU frame that encodes otherwise");
            } catch (const hart::FrameError&) {
                // a PDU that carries no frame is answered with an error, not taken
            }
        }
        rest = rest.subspan(result.count);
    }
    return 0;
}
