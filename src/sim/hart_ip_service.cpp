#include "sim/hart_ip_service.hpp"

#include <algorithm>

namespace sim {
namespace {

using hart::ip::Message;
using hart::ip::MessageId;
using hart::ip::MessageType;
using hart::ip::Status;

Message nak(const Message& request) {
    Message answer;
    answer.type = static_cast<std::uint8_t>(MessageType::nak);
    answer.id = request.id;
    answer.sequence = request.sequence;
    return answer;
}

}  // namespace

HartIpService::HartIpService(Transmitter& transmitter, ServiceLimits limits, Clock clock)
    : transmitter_(transmitter), limits_(limits), clock_(std::move(clock)) {}

std::string HartIpService::headerFault(hart::ByteView bytes) const {
    if (bytes.size() >= hart::ip::headerSize) {
        const std::size_t count = static_cast<std::size_t>(bytes[6]) << 8 | bytes[7];
        if (count > limits_.largestMessage) {
            return "a byte count of " + std::to_string(count) + ", more than " + std::to_string(limits_.largestMessage);
        }
    }
    return {};
}

ServiceOutput HartIpService::receiveStream(const ClientId& client, hart::ByteView bytes) {
    auto& pending = pending_[client];
    if (pending.bytes.empty()) {
        pending.since = clock_();
    }
    pending.bytes.insert(pending.bytes.end(), bytes.begin(), bytes.end());
    ServiceOutput output;
    while (!pending.bytes.empty()) {
        const auto parsed = hart::ip::parseMessage(pending.bytes);
        if (parsed.outcome == hart::ip::ParseResult::Outcome::invalid || !headerFault(pending.bytes).empty()) {
            // A stream cannot find the next message after garbage: the connection ends.
            disconnect(client);
            output.close = true;
            return output;
        }
        if (parsed.outcome == hart::ip::ParseResult::Outcome::needMore) {
            break;
        }
        pending.bytes.erase(pending.bytes.begin(), pending.bytes.begin() + static_cast<std::ptrdiff_t>(parsed.count));
        pending.since = clock_();
        auto answer = handle(client, parsed.message);
        output.messages.insert(output.messages.end(), answer.messages.begin(), answer.messages.end());
        if (answer.close) {
            disconnect(client);
            output.close = true;
            return output;
        }
    }
    if (pending.bytes.empty()) {
        pending_.erase(client);
    }
    return output;
}

ServiceOutput HartIpService::receiveDatagram(const ClientId& client, hart::ByteView bytes) {
    const auto parsed = hart::ip::parseMessage(bytes);
    // A datagram is one message: anything else is dropped, the sender stays.
    if (parsed.outcome != hart::ip::ParseResult::Outcome::message || parsed.count != bytes.size() ||
        !headerFault(bytes).empty()) {
        return {};
    }
    auto output = handle(client, parsed.message);
    output.close = false;
    return output;
}

bool HartIpService::connect(const ClientId& client) {
    if (connected_.size() >= limits_.connections) {
        return false;
    }
    connected_[client] = clock_();
    return true;
}

void HartIpService::disconnect(const ClientId& client) {
    sessions_.erase(client);
    pending_.erase(client);
    connected_.erase(client);
}

std::vector<ClientId> HartIpService::expire() {
    const auto now = clock_();
    std::vector<ClientId> closed;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (now - it->second.lastHeard > it->second.inactivity) {
            closed.push_back(it->first);
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now - it->second.since > limits_.partialMessageTime) {
            closed.push_back(it->first);
            sessions_.erase(it->first);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& client : closed) {
        connected_.erase(client);
    }
    for (auto it = connected_.begin(); it != connected_.end();) {
        if (!sessions_.contains(it->first) && now - it->second > limits_.initiateTime) {
            closed.push_back(it->first);
            pending_.erase(it->first);
            it = connected_.erase(it);
        } else {
            ++it;
        }
    }
    return closed;
}

void HartIpService::closeAll() {
    sessions_.clear();
    pending_.clear();
    connected_.clear();
}

void HartIpService::send(ServiceOutput& output, const Message& message, std::chrono::milliseconds delay) {
    output.messages.push_back({hart::ip::encodeMessage(message), delay});
}

ServiceOutput HartIpService::handle(const ClientId& client, const Message& message) {
    ServiceOutput output;
    if (message.type != static_cast<std::uint8_t>(MessageType::request)) {
        return output;  // only requests are answered
    }
    const auto session = sessions_.find(client);
    if (session != sessions_.end()) {
        session->second.lastHeard = clock_();
    }
    if (message.is(MessageType::request, MessageId::sessionInitiate)) {
        if (session != sessions_.end()) {
            send(output, hart::ip::makeResponse(message, Status::sessionAlreadyOpen, message.body));
            return output;
        }
        const auto asked = hart::ip::decodeSessionInitiate(message.body);
        if (!asked) {
            send(output, hart::ip::makeResponse(message, Status::tooFewDataBytes));
            return output;
        }
        if (sessions_.size() >= limits_.sessions) {
            send(output, hart::ip::makeResponse(message, Status::allSessionsInUse, message.body));
            return output;
        }
        auto granted = *asked;
        const auto inactivity = std::clamp(std::chrono::milliseconds(asked->inactivityCloseTimeMs),
                                           limits_.shortestInactivity, limits_.longestInactivity);
        granted.inactivityCloseTimeMs = static_cast<std::uint32_t>(inactivity.count());
        sessions_[client] = {inactivity, clock_()};
        send(output, hart::ip::makeResponse(message, granted == *asked ? Status::success : Status::setToNearest,
                                            hart::ip::encodeSessionInitiate(granted)));
        return output;
    }
    const bool known = message.id <= static_cast<std::uint8_t>(MessageId::tokenPassingPdu);
    if (!known || session == sessions_.end()) {
        send(output, nak(message));
        return output;
    }
    if (message.is(MessageType::request, MessageId::sessionClose)) {
        sessions_.erase(session);
        send(output, hart::ip::makeResponse(message, Status::success));
        output.close = true;
        return output;
    }
    if (message.is(MessageType::request, MessageId::keepAlive)) {
        send(output, hart::ip::makeResponse(message, Status::success));
        return output;
    }
    const auto frame = hart::parseFrame(message.body, hart::Medium::ip);
    if (frame.outcome == hart::ParseResult::Outcome::needMore) {
        send(output, hart::ip::makeResponse(message, Status::tooFewDataBytes));
        return output;
    }
    if (frame.outcome != hart::ParseResult::Outcome::frame || frame.count != message.body.size()) {
        return output;  // no frame the device could take: it stays silent
    }
    if (const auto reply = transmitter_.answer(frame.frame, hart::Medium::ip)) {
        send(output, hart::ip::makeResponse(message, Status::success, reply->bytes), reply->delay);
    }
    return output;
}

}  // namespace sim
