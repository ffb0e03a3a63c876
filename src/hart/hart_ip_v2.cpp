/*
 * Encodes and decodes the bodies of the direct PDU and audit log messages through two local
 * helpers. Writer appends big-endian fields. Reader consumes them in order and, when the body runs
 * short, throws MessageError naming the field, its offset and the bytes left. Encoders throw
 * std::invalid_argument for values the format cannot hold. Decoders read the fixed fields first,
 * then loop over commands, replies or records until the body or the count is used up. Each encoder
 * writes fields in the same order its decoder reads them, so a change to one must be made to the
 * other.
 */
#include "hart/hart_ip_v2.hpp"

#include <algorithm>

namespace hart::ip {

namespace {

// Big-endian fields appended one after another.
class Writer {
public:
    // Writes sizeof(T) bytes, most significant first: put<std::uint16_t>(0x1234) appends 0x12 then
    // 0x34. A uint8_t gives one byte.
    template <typename T>
    void put(T value) {
        for (int shift = static_cast<int>(sizeof(T) - 1) * 8; shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    void append(ByteView data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // Moves the buffer out, so each Writer builds one body.
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// Big-endian fields read one after another; running short names the field and where it started.
class Reader {
public:
    // The message text opens every error, for example "direct PDU request: a command number at
    // byte 5 needs 2 bytes, 1 left".
    Reader(ByteView body, std::string message) : body_(body), message_(std::move(message)) {}

    // Builds the value most significant byte first, widening to 64 bits before each shift. The
    // bytes 0x01 0x02 read as a uint16_t give 0x0102.
    template <typename T>
    T get(const std::string& field) {
        const auto bytes = take(sizeof(T), field);
        T value = 0;
        for (const auto byte : bytes) {
            value = static_cast<T>((static_cast<std::uint64_t>(value) << 8U) | byte);
        }
        return value;
    }
    ByteView take(std::size_t count, const std::string& field) {
        // Compares what is left rather than position_ + count, so the sum cannot overflow.
        // position_ never passes body_.size().
        if (body_.size() - position_ < count) {
            throw MessageError(message_ + ": " + field + " at byte " + std::to_string(position_) + " needs " +
                               std::to_string(count) + " bytes, " + std::to_string(body_.size() - position_) + " left");
        }
        const auto bytes = body_.subspan(position_, count);
        position_ += count;
        return bytes;
    }
    // The decoders loop until this holds, so a body that ends partway through an entry throws from
    // take and is not cut short quietly.
    [[nodiscard]] bool done() const { return position_ == body_.size(); }

private:
    ByteView body_;
    std::string message_;
    std::size_t position_ = 0;
};

// A command's byte count is one byte, so 255 is the most it holds. The command number names the
// entry in the error.
std::uint8_t byteCount(std::size_t count, std::uint16_t command) {
    if (count > 0xFF) {
        throw std::invalid_argument("command " + std::to_string(command) + " carries " + std::to_string(count) +
                                    " bytes, more than a byte count holds");
    }
    return static_cast<std::uint8_t>(count);
}

// Checked once the whole body is written, so the two status bytes and the per-entry number and
// count bytes all count toward the 1034 limit.
Bytes checkedDirectPduBody(Bytes body) {
    if (body.size() > largestDirectPduBody) {
        throw std::invalid_argument("a direct PDU of " + std::to_string(body.size()) + " bytes, more than " +
                                    std::to_string(largestDirectPduBody));
    }
    return body;
}

// Refuses an oversized body before reading any field. It throws MessageError rather than
// invalid_argument, like the Reader's errors.
void checkDirectPduSize(ByteView body, const std::string& message) {
    if (body.size() > largestDirectPduBody) {
        throw MessageError(message + " of " + std::to_string(body.size()) + " bytes, more than " +
                           std::to_string(largestDirectPduBody));
    }
}

// Copies the bytes into a zero-filled array. Callers pass exactly N bytes from take, so nothing is
// cut off.
template <std::size_t N>
std::array<std::uint8_t, N> fixed(ByteView bytes) {
    std::array<std::uint8_t, N> array{};
    std::copy(bytes.begin(), bytes.end(), array.begin());
    return array;
}

}  // namespace

Bytes encodeDirectPduRequest(const DirectPduRequest& request) {
    Writer writer;
    writer.put(request.deviceStatus);
    writer.put(request.extendedStatus);
    for (const auto& command : request.commands) {
        writer.put(command.number);
        // In a request, the count covers the data only.
        writer.put(byteCount(command.data.size(), command.number));
        writer.append(command.data);
    }
    return checkedDirectPduBody(writer.take());
}

Bytes encodeDirectPduResponse(const DirectPduResponse& response) {
    Writer writer;
    writer.put(response.deviceStatus);
    writer.put(response.extendedStatus);
    for (const auto& reply : response.replies) {
        writer.put(reply.number);
        // In a response, the count also covers the response code byte. At most 254 data bytes fit;
        // 255 would need a count of 256 and throws.
        writer.put(byteCount(reply.data.size() + 1, reply.number));
        writer.put(reply.responseCode);
        writer.append(reply.data);
    }
    return checkedDirectPduBody(writer.take());
}

DirectPduRequest decodeDirectPduRequest(ByteView body) {
    const std::string message = "direct PDU request";
    checkDirectPduSize(body, message);
    Reader reader(body, message);
    DirectPduRequest request;
    request.deviceStatus = reader.get<std::uint8_t>("the device status");
    request.extendedStatus = reader.get<std::uint8_t>("the extended status");
    while (!reader.done()) {
        DirectCommand command;
        command.number = reader.get<std::uint16_t>("a command number");
        // Command numbers take two bytes here, unlike the one-byte command of a frame.
        const auto count = reader.get<std::uint8_t>("the byte count of command " + std::to_string(command.number));
        const auto data = reader.take(count, "the data of command " + std::to_string(command.number));
        command.data.assign(data.begin(), data.end());
        request.commands.push_back(std::move(command));
    }
    return request;
}

DirectPduResponse decodeDirectPduResponse(ByteView body) {
    const std::string message = "direct PDU response";
    checkDirectPduSize(body, message);
    Reader reader(body, message);
    DirectPduResponse response;
    response.deviceStatus = reader.get<std::uint8_t>("the device status");
    response.extendedStatus = reader.get<std::uint8_t>("the extended status");
    while (!reader.done()) {
        DirectReply reply;
        reply.number = reader.get<std::uint16_t>("a command number");
        const auto name = "command " + std::to_string(reply.number);
        const auto count = reader.get<std::uint8_t>("the byte count of " + name);
        // A count of 0 leaves no room for the response code. Reading one anyway would take the
        // first byte of the next entry.
        if (count == 0) {
            throw MessageError(message + ": the byte count of " + name + " is 0, without room for a response code");
        }
        reply.responseCode = reader.get<std::uint8_t>("the response code of " + name);
        // The count is at least 1 here, so count - 1 cannot wrap. A count of 3 gives the response
        // code and 2 data bytes.
        const auto data = reader.take(count - 1U, "the data of " + name);
        reply.data.assign(data.begin(), data.end());
        response.replies.push_back(std::move(reply));
    }
    return response;
}

std::string auditSessionStatusText(std::uint16_t status) {
    struct Bit {
        std::uint16_t bit;
        const char* text;
    };
    // Bits are listed in rising order, and the text follows that order: 0x05 gives "writes,
    // aborted". Bits outside these five add nothing.
    constexpr std::array<Bit, 5> bits{{{writesOccurred, "writes"},
                                       {badSessionInitiate, "bad session initiate"},
                                       {sessionAborted, "aborted"},
                                       {sessionTimedOut, "timed out"},
                                       {insecureSession, "insecure"}}};
    std::string text;
    for (const auto& [bit, name] : bits) {
        if ((status & bit) != 0) {
            text += (text.empty() ? "" : ", ") + std::string(name);
        }
    }
    return text.empty() ? "none" : text;
}

// Start record, then the number of records: auditLogRequestSize bytes.
Bytes encodeAuditLogRequest(const AuditLogRequest& request) { return {request.startRecord, request.records}; }

// Bytes after the second are not checked here, whereas decodeAuditLog refuses trailing bytes.
AuditLogRequest decodeAuditLogRequest(ByteView body) {
    Reader reader(body, "read audit log request");
    AuditLogRequest request;
    request.startRecord = reader.get<std::uint8_t>("the start record");
    request.records = reader.get<std::uint8_t>("the number of records");
    return request;
}

Bytes encodeAuditLog(const AuditLog& log) {
    // The record count travels in one byte, so 256 or more records cannot be sent.
    if (log.records.size() > 0xFF) {
        throw std::invalid_argument("an audit log of " + std::to_string(log.records.size()) +
                                    " records, more than its count holds");
    }
    Writer writer;
    writer.put(log.startRecord);
    writer.put(static_cast<std::uint8_t>(log.records.size()));
    writer.put(log.powerUpTime);
    writer.put(log.lastSecurityChange);
    writer.put(log.serverStatus);
    // The encoder always writes 58 as the record size. decodeAuditLog also accepts larger sizes.
    writer.put(static_cast<std::uint16_t>(auditRecordSize));
    // Each record adds 4 + 16 + 2 + 2 + 8 + 8 + 2 + 2 + 2 + 4 + 4 + 4 = 58 bytes, which equals
    // auditRecordSize.
    for (const auto& record : log.records) {
        writer.append(record.clientIpv4);
        writer.append(record.clientIpv6);
        writer.put(record.clientPort);
        writer.put(record.serverPort);
        writer.put(record.connectTime);
        writer.put(record.disconnectTime);
        writer.put(record.sessionStatus);
        writer.put(record.changesAtStart);
        writer.put(record.changesAtEnd);
        writer.put(record.publishMessages);
        writer.put(record.requestMessages);
        writer.put(record.responseMessages);
    }
    return writer.take();
}

AuditLog decodeAuditLog(ByteView body) {
    const std::string message = "audit log";
    Reader reader(body, message);
    AuditLog log;
    log.startRecord = reader.get<std::uint8_t>("the start record");
    const auto count = reader.get<std::uint8_t>("the number of records");
    log.powerUpTime = reader.get<std::uint64_t>("the power-up time");
    log.lastSecurityChange = reader.get<std::uint64_t>("the time of the last security change");
    log.serverStatus = reader.get<std::uint16_t>("the server status");
    const auto recordSize = reader.get<std::uint16_t>("the record size");
    // A size below 58 cannot hold the fields read below, so it is refused before any record is cut
    // out.
    if (recordSize < auditRecordSize) {
        throw MessageError(message + ": records of " + std::to_string(recordSize) + " bytes, fewer than the " +
                           std::to_string(auditRecordSize) + " a record holds");
    }
    // Each record is cut out as recordSize bytes and read with its own Reader, so any bytes past
    // the 58 it reads are skipped. With a record size of 60, the last two bytes of every record
    // are dropped.
    for (std::size_t index = 0; index < count; ++index) {
        Reader record(reader.take(recordSize, "record " + std::to_string(index)),
                      message + " record " + std::to_string(index));
        // The entry is added before its fields are read, but a throw abandons the whole log, so a
        // partly read entry is never returned.
        AuditRecord& entry = log.records.emplace_back();
        entry.clientIpv4 = fixed<4>(record.take(4, "the IPv4 address"));
        entry.clientIpv6 = fixed<16>(record.take(16, "the IPv6 address"));
        entry.clientPort = record.get<std::uint16_t>("the client port");
        entry.serverPort = record.get<std::uint16_t>("the server port");
        entry.connectTime = record.get<std::uint64_t>("the connect time");
        entry.disconnectTime = record.get<std::uint64_t>("the disconnect time");
        entry.sessionStatus = record.get<std::uint16_t>("the session status");
        entry.changesAtStart = record.get<std::uint16_t>("the change counter at start");
        entry.changesAtEnd = record.get<std::uint16_t>("the change counter at end");
        entry.publishMessages = record.get<std::uint32_t>("the publish count");
        entry.requestMessages = record.get<std::uint32_t>("the request count");
        entry.responseMessages = record.get<std::uint32_t>("the response count");
    }
    // Bytes after the counted records throw, so the body must match its count and record size
    // exactly.
    if (!reader.done()) {
        throw MessageError(message + ": bytes after the " + std::to_string(count) + " records it counts");
    }
    return log;
}

}  // namespace hart::ip
