/*
 * Turns HART-IP bytes from clients into reply messages, with no I/O of its own. Stream bytes
 * collect per client in `pending_` until whole messages parse, while a datagram must be exactly
 * one message. Each message then goes through `handle`, which sends initiates to `initiate` and
 * `grant`, and sends PDUs to the device `Loop`. `sessions_`, `pending_`, `connected_` and `peers_`
 * are all keyed by the same `ClientId` and are cleared together by `disconnect`, `expire` and
 * `closeAll`. Every session end and every refused initiate passes through `keepRecord` into the
 * bounded audit log; `clock_` drives the timeouts and the policy's wall clock stamps the records.
 */
#include "sim/hart_ip_service.hpp"

#include <algorithm>

namespace sim {
namespace {

using hart::ip::Message;
using hart::ip::MessageId;
using hart::ip::MessageType;
using hart::ip::Status;

// A NAK echoes the request's id, sequence and version with an empty body; it answers unknown ids,
// messages sent without a session, and direct PDU replies too large to encode.
Message nak(const Message& request) {
    Message answer;
    answer.type = static_cast<std::uint8_t>(MessageType::nak);
    answer.id = request.id;
    answer.sequence = request.sequence;
    answer.version = request.version;
    return answer;
}

// Command numbers a direct PDU carries beyond one byte go to the device through command 31; ours has none.
constexpr std::uint8_t notImplemented = 64;

}  // namespace

// The returned lambda reads the system clock on each call, truncated to whole seconds since the
// epoch.
WallClock systemWallClock() {
    return [] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
}

// `powerUpTime_` reads `security_.wallClock`, so `security_` must stay declared before it in the
// class for the member to be initialized first.
HartIpService::HartIpService(Loop& devices, ServiceLimits limits, Clock clock, SecurityPolicy security)
    : devices_(devices),
      limits_(limits),
      clock_(std::move(clock)),
      security_(std::move(security)),
      powerUpTime_(security_.wallClock()) {}

std::string HartIpService::headerFault(hart::ByteView bytes) const {
    if (bytes.size() >= hart::ip::headerSize) {
        // Bytes 6 and 7 hold the big-endian byte count, header included. For example, 0x04 0x01
        // gives 1025, which exceeds the default 1024. With fewer bytes than a header, no fault can
        // be found yet.
        const std::size_t count = static_cast<std::size_t>(bytes[6]) << 8 | bytes[7];
        if (count > limits_.largestMessage) {
            return "a byte count of " + std::to_string(count) + ", more than " + std::to_string(limits_.largestMessage);
        }
    }
    return {};
}

ServiceOutput HartIpService::receiveStream(const ClientId& client, hart::ByteView bytes) {
    // `operator[]` creates the entry; it is erased again below once nothing is left, so `expire`
    // only times out clients with a half message.
    auto& pending = pending_[client];
    if (pending.bytes.empty()) {
        pending.since = clock_();
    }
    pending.bytes.insert(pending.bytes.end(), bytes.begin(), bytes.end());
    ServiceOutput output;
    while (!pending.bytes.empty()) {
        const auto parsed = hart::ip::parseMessage(pending.bytes);
        // The header check also runs when the parse still needs more bytes, so an oversized byte
        // count ends the connection at once instead of waiting for the bytes.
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
        // After each whole message the partial-message clock restarts, so a following half message
        // is timed from here.
        pending.since = clock_();
        auto answer = handle(client, parsed.message);
        output.messages.insert(output.messages.end(), answer.messages.begin(), answer.messages.end());
        if (answer.close) {
            disconnect(client);
            output.close = true;
            return output;
        }
        // Any bytes already queued behind the initiate would be plaintext where TLS records must
        // come.
        if (answer.startTls) {
            // The client waits for the answer before its handshake: plaintext after the initiate is no client of ours.
            if (!pending.bytes.empty()) {
                disconnect(client);
                output.close = true;
                return output;
            }
            output.startTls = true;
        }
    }
    // A leftover half message keeps its entry and its `since`, which `expire` checks against
    // `partialMessageTime`.
    if (pending.bytes.empty()) {
        pending_.erase(client);
    }
    return output;
}

ServiceOutput HartIpService::receiveDatagram(const ClientId& client, hart::ByteView bytes, const PeerAddress& peer) {
    const auto parsed = hart::ip::parseMessage(bytes);
    // A datagram is one message: anything else is dropped, the sender stays.
    if (parsed.outcome != hart::ip::ParseResult::Outcome::message || parsed.count != bytes.size() ||
        !headerFault(bytes).empty()) {
        return {};
    }
    // The peer is stored so that `newRecord` can fill the audit record during `initiate`; it is
    // removed again unless a session is open, so senders without a session leave nothing behind.
    peers_[client] = peer;
    auto output = handle(client, parsed.message);
    if (!sessions_.contains(client)) {
        peers_.erase(client);
    }
    // A datagram has no connection to close; a session close has still ended the session inside
    // `handle`.
    output.close = false;
    return output;
}

bool HartIpService::connect(const ClientId& client, const PeerAddress& peer) {
    // Only stream connections count toward this cap; datagram senders never enter `connected_`.
    if (connected_.size() >= limits_.connections) {
        return false;
    }
    connected_[client] = clock_();
    peers_[client] = peer;
    return true;
}

// Clearing `handshakeSince` moves the session from the handshake timeout to its inactivity
// timeout. `lastHeard` restarts so the handshake time is not charged as silence. An unknown client
// is ignored.
void HartIpService::handshakeDone(const ClientId& client) {
    const auto session = sessions_.find(client);
    if (session != sessions_.end()) {
        session->second.handshakeSince.reset();
        session->second.secure = true;
        session->second.lastHeard = clock_();
    }
}

// The session is erased here first, so the `disconnect` below finds none and leaves no second
// record.
void HartIpService::handshakeFailed(const ClientId& client) {
    const auto session = sessions_.find(client);
    if (session != sessions_.end()) {
        // The secured session never came up, and it ended without a close.
        endSession(session, hart::ip::badSessionInitiate | hart::ip::sessionAborted);
    }
    disconnect(client);
}

void HartIpService::disconnect(const ClientId& client) {
    if (const auto session = sessions_.find(client); session != sessions_.end()) {
        endSession(session, hart::ip::sessionAborted);
    }
    pending_.erase(client);
    connected_.erase(client);
    peers_.erase(client);
}

std::vector<ClientId> HartIpService::expire() {
    const auto now = clock_();
    std::vector<ClientId> closed;
    // Sessions to end are gathered first, because `endSession` erases from `sessions_`, which the
    // loop is still walking.
    std::vector<std::pair<ClientId, std::uint16_t>> ended;
    for (const auto& [client, session] : sessions_) {
        // A session still in its handshake is timed from its initiate against `handshakeTime`; its
        // `lastHeard` is not checked.
        if (session.handshakeSince && now - *session.handshakeSince > security_.handshakeTime) {
            ended.emplace_back(client, hart::ip::badSessionInitiate | hart::ip::sessionTimedOut);
        } else if (!session.handshakeSince && now - session.lastHeard > session.inactivity) {
            ended.emplace_back(client, hart::ip::sessionTimedOut);
        }
    }
    for (const auto& [client, status] : ended) {
        closed.push_back(client);
        endSession(sessions_.find(client), status);
    }
    // A half message hanging too long ends its session as timed out. If the session already ended
    // above, the client may be listed twice in `closed`.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now - it->second.since > limits_.partialMessageTime) {
            closed.push_back(it->first);
            if (const auto session = sessions_.find(it->first); session != sessions_.end()) {
                endSession(session, hart::ip::sessionTimedOut);
            }
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& client : closed) {
        connected_.erase(client);
        peers_.erase(client);
    }
    // Clients closed above were already removed from `connected_`; this pass catches connections
    // that never opened a session within `initiateTime`.
    for (auto it = connected_.begin(); it != connected_.end();) {
        if (!sessions_.contains(it->first) && now - it->second > limits_.initiateTime) {
            closed.push_back(it->first);
            pending_.erase(it->first);
            peers_.erase(it->first);
            it = connected_.erase(it);
        } else {
            ++it;
        }
    }
    return closed;
}

// Each session leaves an aborted record, while half messages and connections vanish without
// records.
void HartIpService::closeAll() {
    // No client closed these: the server ends them.
    while (!sessions_.empty()) {
        endSession(sessions_.begin(), hart::ip::sessionAborted);
    }
    pending_.clear();
    connected_.clear();
    peers_.clear();
}

// Without a stored peer, the address fields stay zero. The record's start time and configuration
// change count are taken now.
hart::ip::AuditRecord HartIpService::newRecord(const ClientId& client) const {
    hart::ip::AuditRecord record;
    if (const auto peer = peers_.find(client); peer != peers_.end()) {
        record.clientIpv4 = peer->second.ipv4;
        record.clientIpv6 = peer->second.ipv6;
        record.clientPort = peer->second.port;
        record.serverPort = peer->second.serverPort;
    }
    record.connectTime = security_.wallClock();
    record.changesAtStart = devices_.configurationChanges();
    return record;
}

// The record is copied before `erase`, which would invalidate `session`; the log receives it after
// the session is gone.
void HartIpService::endSession(std::map<ClientId, Session>::iterator session, std::uint16_t status) {
    auto record = session->second.audit;
    record.sessionStatus |= status;
    record.disconnectTime = security_.wallClock();
    record.changesAtEnd = devices_.configurationChanges();
    sessions_.erase(session);
    keepRecord(record);
}

// A refusal is one request and one response that start and end in the same instant, with no
// configuration changes.
void HartIpService::auditRefusal(const ClientId& client) {
    auto record = newRecord(client);
    record.sessionStatus = hart::ip::badSessionInitiate;
    record.requestMessages = 1;
    record.responseMessages = 1;
    record.disconnectTime = record.connectTime;
    record.changesAtEnd = record.changesAtStart;
    keepRecord(record);
}

// The oldest records drop out first beyond `auditRecordsKept`; the callback runs after every added
// record.
void HartIpService::keepRecord(hart::ip::AuditRecord record) {
    audit_.push_back(record);
    while (audit_.size() > hart::ip::auditRecordsKept) {
        audit_.pop_front();
    }
    if (auditChanged_) {
        auditChanged_();
    }
}

// Restored records go in front as older than this run's, and trimming from the front keeps the
// newest. No callback runs here.
void HartIpService::restoreAudit(const std::vector<hart::ip::AuditRecord>& records) {
    audit_.insert(audit_.begin(), records.begin(), records.end());
    while (audit_.size() > hart::ip::auditRecordsKept) {
        audit_.pop_front();
    }
}

hart::ip::AuditLog HartIpService::auditLog() const {
    hart::ip::AuditLog log;
    log.powerUpTime = powerUpTime_;
    log.lastSecurityChange = powerUpTime_;  // the key is set once, at start
    // A server without a key, or one that still allows version 1, reports itself as insecure.
    log.serverStatus = !security_.keyed || security_.allowV1 ? hart::ip::insecureServer : 0;
    log.records.assign(audit_.begin(), audit_.end());
    std::vector<hart::ip::AuditRecord> open;
    open.reserve(sessions_.size());
    for (const auto& [client, session] : sessions_) {
        open.push_back(session.audit);
    }
    // Open sessions follow the ended ones ordered by connect time; `stable_sort` keeps the map's
    // order for equal times. Trimming then keeps the newest `auditRecordsKept` in total.
    std::stable_sort(open.begin(), open.end(),
                     [](const auto& left, const auto& right) { return left.connectTime < right.connectTime; });
    log.records.insert(log.records.end(), open.begin(), open.end());
    if (log.records.size() > hart::ip::auditRecordsKept) {
        log.records.erase(log.records.begin(),
                          log.records.end() - static_cast<std::ptrdiff_t>(hart::ip::auditRecordsKept));
    }
    return log;
}

void HartIpService::send(ServiceOutput& output, const Message& message, std::chrono::milliseconds delay) {
    output.messages.push_back({hart::ip::encodeMessage(message), delay});
}

// The checks run in order (version against key, then body, then free sessions), so a malformed
// body on a full server gets `tooFewDataBytes`, not `allSessionsInUse`.
ServiceOutput HartIpService::initiate(const ClientId& client, const Message& message) {
    ServiceOutput output;
    const auto refuse = [&](Status status, hart::Bytes body, std::uint8_t version) {
        auto answer = hart::ip::makeResponse(message, status, std::move(body));
        answer.version = version;
        send(output, answer);
        auditRefusal(client);
        return output;
    };
    const bool secured = message.version == hart::ip::secureVersion;
    if (secured && !security_.keyed) {
        return refuse(Status::securityNotInitialized, message.body, message.version);
    }
    if (!secured && security_.keyed && !security_.allowV1) {
        // The refusal goes out in a version 2 header so a keyed server's required version is
        // visible to the client.
        return refuse(Status::versionNotSupported, message.body, hart::ip::secureVersion);
    }
    if (!hart::ip::decodeSessionInitiate(message.body)) {
        return refuse(Status::tooFewDataBytes, {}, message.version);
    }
    if (sessions_.size() >= limits_.sessions) {
        return refuse(Status::allSessionsInUse, message.body, message.version);
    }
    // The session starts with no inactivity time yet, `lastHeard` now, not secure, and a fresh
    // audit record; `grant` sets the inactivity time.
    auto& session = sessions_[client] = {{}, clock_(), false, std::nullopt, newRecord(client)};
    session.audit.requestMessages = 1;
    if (!secured) {
        session.audit.sessionStatus = hart::ip::insecureSession;
    } else {
        session.handshakeSince = clock_();
    }
    return grant(session, message);
}

ServiceOutput HartIpService::grant(Session& session, const Message& message) const {
    ServiceOutput output;
    const auto asked = hart::ip::decodeSessionInitiate(message.body);
    if (!asked) {
        send(output, hart::ip::makeResponse(message, Status::tooFewDataBytes));
        ++session.audit.responseMessages;
        return output;
    }
    auto granted = *asked;
    // For example, asking 500 ms with the default limits gives 1000 ms and `setToNearest`, while
    // asking 30000 ms gives 30000 and `success`.
    session.inactivity = std::clamp(std::chrono::milliseconds(asked->inactivityCloseTimeMs), limits_.shortestInactivity,
                                    limits_.longestInactivity);
    granted.inactivityCloseTimeMs = static_cast<std::uint32_t>(session.inactivity.count());
    // Only a secured initiate sets `handshakeSince`, so only it asks for the TLS or DTLS handshake
    // next.
    output.startTls = session.handshakeSince.has_value();
    send(output, hart::ip::makeResponse(message, granted == *asked ? Status::success : Status::setToNearest,
                                        hart::ip::encodeSessionInitiate(granted)));
    ++session.audit.responseMessages;
    return output;
}

ServiceOutput HartIpService::handle(const ClientId& client, const Message& message) {
    ServiceOutput output;
    // Responses and NAKs from a client are dropped, and they do not refresh `lastHeard`.
    if (message.type != static_cast<std::uint8_t>(MessageType::request)) {
        return output;  // only requests are answered
    }
    const auto session = sessions_.find(client);
    if (session != sessions_.end()) {
        session->second.lastHeard = clock_();
    }
    if (message.is(MessageType::request, MessageId::sessionInitiate)) {
        // The repeat keeps `handshakeSince`, so the handshake deadline still runs from the first
        // initiate.
        if (session != sessions_.end() && session->second.handshakeSince &&
            message.version == hart::ip::secureVersion) {
            // Our answer was lost (a datagram), so the client asks again before its handshake: the same answer
            // for the one session; the handshake's time still counts from the first initiate.
            ++session->second.audit.requestMessages;
            return grant(session->second, message);
        }
        if (session != sessions_.end()) {
            ++session->second.audit.requestMessages;
            ++session->second.audit.responseMessages;
            send(output, hart::ip::makeResponse(message, Status::sessionAlreadyOpen, message.body));
            return output;
        }
        return initiate(client, message);
    }
    // Ids up to `tokenPassingPdu` are known to any session; the ids beyond, up to `readAuditLog`,
    // are known only once the handshake has made the session secure.
    const bool known = message.id <= static_cast<std::uint8_t>(MessageId::tokenPassingPdu) ||
                       (session != sessions_.end() && session->second.secure &&
                        message.id <= static_cast<std::uint8_t>(MessageId::readAuditLog));
    // These NAKs are not counted in any audit record, since there may be no session to count them
    // in.
    if (!known || session == sessions_.end()) {
        send(output, nak(message));
        return output;
    }
    auto& audit = session->second.audit;
    ++audit.requestMessages;
    // The device's change count is compared after the request to mark the session with
    // `writesOccurred`.
    const auto changesBefore = devices_.configurationChanges();
    if (message.is(MessageType::request, MessageId::sessionClose)) {
        send(output, hart::ip::makeResponse(message, Status::success));
        ++audit.responseMessages;
        // Status 0 adds no abort or timeout bit, because the client closed the session itself.
        endSession(session, 0);
        output.close = true;
        return output;
    }
    if (message.is(MessageType::request, MessageId::keepAlive)) {
        send(output, hart::ip::makeResponse(message, Status::success));
    } else if (message.is(MessageType::request, MessageId::readAuditLog)) {
        try {
            const auto asked = hart::ip::decodeAuditLogRequest(message.body);
            auto log = auditLog();
            // For example, with 10 records, start 8 and 5 asked, `first` is 8 and `count` is 2.
            // The echoed `startRecord` is the one asked, even past the end.
            const auto first = std::min<std::size_t>(asked.startRecord, log.records.size());
            const auto count = std::min<std::size_t>(asked.records, log.records.size() - first);
            log.startRecord = asked.startRecord;
            log.records = {log.records.begin() + static_cast<std::ptrdiff_t>(first),
                           log.records.begin() + static_cast<std::ptrdiff_t>(first + count)};
            send(output, hart::ip::makeResponse(message, Status::success, hart::ip::encodeAuditLog(log)));
        } catch (const hart::ip::MessageError&) {
            send(output, hart::ip::makeResponse(message, Status::tooFewDataBytes));
        }
    } else if (message.is(MessageType::request, MessageId::directPdu)) {
        output = directPdu(message);
    } else {
        // A token-passing PDU must be exactly one frame. A short one gets `tooFewDataBytes`; a
        // device that stays silent produces no message at all.
        const auto frame = hart::parseFrame(message.body, hart::Medium::ip);
        if (frame.outcome == hart::ParseResult::Outcome::needMore) {
            send(output, hart::ip::makeResponse(message, Status::tooFewDataBytes));
        } else if (frame.outcome == hart::ParseResult::Outcome::frame && frame.count == message.body.size()) {
            if (const auto reply = devices_.answer(frame.frame, hart::Medium::ip)) {
                send(output, hart::ip::makeResponse(message, Status::success, reply->bytes), reply->delay);
            }
        }
        // Anything else is no frame the device could take: it stays silent.
    }
    // Only messages actually queued are counted, so a silent device adds no response.
    audit.responseMessages += static_cast<std::uint32_t>(output.messages.size());
    if (devices_.configurationChanges() != changesBefore) {
        audit.sessionStatus |= hart::ip::writesOccurred;
    }
    return output;
}

ServiceOutput HartIpService::directPdu(const Message& message) {
    ServiceOutput output;
    hart::ip::DirectPduRequest request;
    try {
        request = hart::ip::decodeDirectPduRequest(message.body);
    } catch (const hart::ip::MessageError&) {
        send(output, hart::ip::makeResponse(message, Status::tooFewDataBytes));
        return output;
    }
    hart::ip::DirectPduResponse response;
    std::chrono::milliseconds delay{0};
    for (const auto& command : request.commands) {
        // Command numbers above 0xFF get response code 64 without reaching the device.
        if (command.number > 0xFF) {
            response.replies.push_back({command.number, notImplemented, {}});
            continue;
        }
        hart::Frame frame;
        frame.address = devices_.address();
        frame.command = static_cast<std::uint8_t>(command.number);
        frame.data = command.data;
        const auto reply = devices_.answer(frame, hart::Medium::ip);
        // One silent or unparsable reply drops the answer to every command in the PDU.
        if (!reply) {
            return output;  // the device is silent: so is the answer, as for a token-passing PDU
        }
        const auto parsed = hart::parseFrame(reply->bytes, hart::Medium::ip);
        if (parsed.outcome != hart::ParseResult::Outcome::frame) {
            return output;  // a reply damaged on purpose (a fault): lost as on a loop
        }
        // The answer waits as long as the slowest reply, and the device status is the last
        // reply's.
        delay = std::max(delay, reply->delay);
        response.deviceStatus = parsed.frame.deviceStatus;
        response.replies.push_back({command.number, parsed.frame.responseCode, parsed.frame.data});
    }
    hart::Bytes body;
    // Encoding throws `invalid_argument` when the combined replies exceed one message; the client
    // then gets a NAK instead.
    try {
        body = hart::ip::encodeDirectPduResponse(response);
    } catch (const std::invalid_argument&) {
        // The replies together do not fit one message (each adds its response code to the request's size).
        send(output, nak(message));
        return output;
    }
    send(output, hart::ip::makeResponse(message, Status::success, std::move(body)), delay);
    return output;
}

}  // namespace sim
