/*
 * Turns HART-IP messages into bytes and back, and also handles the session initiate body and the
 * text of server endpoints. encodeMessage writes the 8-byte header with the length of the whole
 * message in its byte count. parseMessage reads the same layout from the bytes seen so far: it
 * asks for more until the byte count is reached, then takes one message and leaves any bytes past
 * it for the caller. splitEndpoint and endpointText convert between "HOST:PORT" text and a host
 * and port, putting IPv6 hosts in brackets.
 */
#include "hart/hart_ip.hpp"

#include <stdexcept>

#include "hart/types.hpp"

namespace hart::ip {

// A linear search through the known codes: 15 gives "all sessions in use", and 7, which has no
// entry, gives "status 7".
std::string statusText(std::uint8_t status) {
    for (const auto& meaning : statusMeanings) {
        if (static_cast<std::uint8_t>(meaning.status) == status) {
            return std::string(meaning.text);
        }
    }
    return "status " + std::to_string(status);
}

// The braces follow the field order of Message: type, id, status, sequence, body, version. Status
// is 0 because this message opens an exchange.
Message makeMessage(MessageType type, MessageId id, std::uint16_t sequence, Bytes body, std::uint8_t messageVersion) {
    return {
        static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(id), 0, sequence, std::move(body), messageVersion};
}

// Copies the request's id, sequence and version, so the response matches even a request whose id
// is outside MessageId.
Message makeResponse(const Message& request, Status status, Bytes body) {
    return {static_cast<std::uint8_t>(MessageType::response),
            request.id,
            static_cast<std::uint8_t>(status),
            request.sequence,
            std::move(body),
            request.version};
}

Bytes encodeMessage(const Message& message) {
    const auto total = headerSize + message.body.size();
    // The byte count includes the header, so the largest body is 65535 - 8 = 65527 bytes. A body
    // of 65528 bytes throws.
    if (total > 0xFFFF) {
        throw std::invalid_argument("a HART-IP body of " + std::to_string(message.body.size()) +
                                    " bytes does not fit the byte count");
    }
    Bytes bytes(headerSize);
    bytes[0] = message.version;
    bytes[1] = message.type;
    bytes[2] = message.id;
    bytes[3] = message.status;
    putUnsigned(std::span(bytes).subspan(4, 2), message.sequence);
    putUnsigned(std::span(bytes).subspan(6, 2), static_cast<std::int64_t>(total));
    bytes.insert(bytes.end(), message.body.begin(), message.body.end());
    return bytes;
}

ParseResult parseMessage(ByteView bytes) {
    ParseResult result;
    // With fewer bytes than a header, neither the version nor the length can be read yet. Three
    // bytes give needMore with a count of 5.
    if (bytes.size() < headerSize) {
        result.count = headerSize - bytes.size();
        return result;
    }
    // Set before the checks so that each early return below reports invalid. The needMore and
    // message paths overwrite it.
    result.outcome = ParseResult::Outcome::invalid;
    if (bytes[0] != version && bytes[0] != secureVersion) {
        result.reason = "HART-IP version " + std::to_string(bytes[0]) + ", expected 1 or 2";
        return result;
    }
    const auto total = getUnsigned(bytes.subspan(6, 2));
    // A byte count below 8 cannot even hold the header. Accepting it would make the body length
    // below wrap around.
    if (total < headerSize) {
        result.reason = "HART-IP byte count " + std::to_string(total) + " is shorter than the header";
        return result;
    }
    // A byte count of 13 with 10 bytes seen asks for 3 more. Bytes past the total belong to the
    // next message and are left alone.
    if (bytes.size() < total) {
        result.outcome = ParseResult::Outcome::needMore;
        result.count = total - bytes.size();
        return result;
    }
    result.outcome = ParseResult::Outcome::message;
    result.count = total;
    auto& message = result.message;
    message.version = bytes[0];
    message.type = bytes[1];
    message.id = bytes[2];
    message.status = bytes[3];
    message.sequence = static_cast<std::uint16_t>(getUnsigned(bytes.subspan(4, 2)));
    // Copies the body out of the caller's buffer, so the message outlives that buffer.
    const auto body = bytes.subspan(headerSize, total - headerSize);
    message.body.assign(body.begin(), body.end());
    return result;
}

Bytes encodeSessionInitiate(const SessionInitiate& body) {
    Bytes bytes(sessionInitiateSize);
    bytes[0] = body.primaryMaster ? 1 : 0;
    putUnsigned(std::span(bytes).subspan(1, 4), body.inactivityCloseTimeMs);
    return bytes;
}

std::optional<SessionInitiate> decodeSessionInitiate(ByteView body) {
    if (body.size() < sessionInitiateSize) {
        return std::nullopt;
    }
    // Any first byte other than 1 reads as a secondary master.
    return SessionInitiate{body[0] == 1, getUnsigned(body.subspan(1, 4))};
}

Endpoint splitEndpoint(std::string_view text) {
    Endpoint endpoint;
    std::string_view afterHost;
    // Bracketed form: the host is what lies between [ and the first ]. For example, "[::1]:5094"
    // gives host "::1" and leaves ":5094".
    if (text.starts_with('[')) {
        const auto closing = text.find(']');
        if (closing == std::string_view::npos) {
            throw std::invalid_argument("the [ before an IPv6 address is not closed");
        }
        endpoint.host = std::string(text.substr(1, closing - 1));
        afterHost = text.substr(closing + 1);
        if (!afterHost.empty() && !afterHost.starts_with(':')) {
            throw std::invalid_argument("only :PORT may follow the ] of an IPv6 address");
        }
    } else {
        const auto colon = text.find(':');
        // Two colons without brackets would be ambiguous with a port, so they are refused. A
        // single colon splits the host from the port.
        if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
            throw std::invalid_argument("an IPv6 address goes in brackets, [ADDRESS]:PORT");
        }
        // When there is no colon, substr with npos takes the whole text, so "plc" gives host "plc"
        // and no port.
        endpoint.host = std::string(text.substr(0, colon));
        afterHost = colon == std::string_view::npos ? std::string_view{} : text.substr(colon);
    }
    // Catches ":5094", "[]" and empty text alike.
    if (endpoint.host.empty()) {
        throw std::invalid_argument("no host name before the port");
    }
    if (!afterHost.empty()) {
        // Drops the leading colon. The port stays text and is not checked here, so "host:" gives
        // an empty port string.
        endpoint.port = std::string(afterHost.substr(1));
    }
    return endpoint;
}

std::string endpointText(const std::string& host, std::uint16_t port) {
    // Any colon in the host is taken to mark an IPv6 address. With port 5094, "::1" gives
    // "[::1]:5094", which splitEndpoint reads back.
    const auto shownHost = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return shownHost + ":" + std::to_string(port);
}

}  // namespace hart::ip
