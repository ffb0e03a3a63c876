// The frame parser driven like a byte stream. The first byte picks the
// medium (even: serial line, odd: HART-IP); the rest arrives in one piece.
// Every frame found must encode back to exactly the bytes it was read from,
// and every answer must move the stream on or ask for more.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hart/frame.hpp"
#include "hart/trace.hpp"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "frame parser: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto medium = (data[0] & 1) != 0 ? hart::Medium::ip : hart::Medium::serial;
    hart::ByteView rest(data + 1, size - 1);
    try {
        static_cast<void>(hart::decodeFrame(rest, medium));
    } catch (const hart::FrameError&) {
        // most inputs are no single frame
    }
    while (true) {
        const auto result = hart::parseFrame(rest, medium);
        check(result.count > 0, "an answer that does not move the stream on");
        if (result.outcome == hart::ParseResult::Outcome::needMore) {
            break;
        }
        check(result.count <= rest.size(), "consumed more bytes than it was given");
        if (result.outcome == hart::ParseResult::Outcome::frame) {
            const auto& frame = result.frame;
            const auto encoded = hart::encodeFrame(frame);
            check(encoded.size() <= result.count, "a frame longer than its bytes");
            const auto tail = rest.subspan(result.count - encoded.size(), encoded.size());
            check(std::equal(encoded.begin(), encoded.end(), tail.begin()), "a frame that encodes otherwise");
            check(!hart::traceLine(frame).empty(), "an empty trace line");
        } else {
            check(!result.reason.empty(), "bytes skipped without a reason");
        }
        rest = rest.subspan(result.count);
    }
    return 0;
}
