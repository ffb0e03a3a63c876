// The bodies of secured-session messages: the first byte picks the message
// (direct PDU request or response, audit log request or response), the rest
// is its body. A body that is taken must encode back to the same bytes (an
// audit log with wider records to the same structure); one that is not must
// say why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "hart/hart_ip_v2.hpp"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "HART-IP v2 parser: %s\n", what);
        std::abort();
    }
}

void roundTrip(std::uint8_t kind, hart::ByteView body) {
    namespace ip = hart::ip;
    const hart::Bytes original(body.begin(), body.end());
    switch (kind % 4) {
        case 0:
            check(ip::encodeDirectPduRequest(ip::decodeDirectPduRequest(body)) == original,
                  "a direct PDU request that encodes otherwise");
            break;
        case 1:
            check(ip::encodeDirectPduResponse(ip::decodeDirectPduResponse(body)) == original,
                  "a direct PDU response that encodes otherwise");
            break;
        case 2: {
            const auto request = ip::decodeAuditLogRequest(body);
            const auto again = ip::encodeAuditLogRequest(request);
            check(original.size() >= again.size() && std::equal(again.begin(), again.end(), original.begin()),
                  "an audit log request that encodes otherwise");
            break;
        }
        default: {
            const auto log = ip::decodeAuditLog(body);
            const auto again = ip::encodeAuditLog(log);
            check(ip::decodeAuditLog(again) == log, "an audit log that does not read back");
            check(original.size() < 22 || original[21] != ip::auditRecordSize || again == original,
                  "an audit log that encodes otherwise");
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const hart::ByteView input(data, size);
    try {
        roundTrip(input[0], input.subspan(1));
    } catch (const hart::ip::MessageError& error) {
        check(error.what()[0] != '\0', "a refusal without a reason");
    }
    return 0;
}
