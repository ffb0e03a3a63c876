// The command codec: turns a described transaction into request and reply
// bytes and back, from and into the session's values.
//
// Nothing here knows any command's layout: the codec asks the component to
// describe every command of the session's command list once, reads each
// transaction's request and reply lists in their stored (wire) order, and
// takes each field's width from its variable's type. A constant is one byte;
// reference items with a mask share their bytes with the masked items right
// before them until a mask repeats a bit; an `Info` item travels on the wire
// but a reply never stores it.
//
// Replies: the first two reply items are the response code and the device
// status and always take the reply's status bytes (after a communication
// error only the first: the second byte is then no device status). Data are
// stored only from a reply that carries them and whose response code is no
// error; a reply longer than its layout is read as far as the layout goes; one
// shorter, or with another constant where the layout has one, is a ReplyError
// and stores no data (the status bytes are stored all the same).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hart/frame.hpp"
#include "hart/status.hpp"
#include "hart/trace.hpp"
#include "refhost/session.hpp"

namespace refhost {

// A reply the host cannot take: too short, another constant, another address or command.
class ReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WireField {
    bool isConstant = false;
    std::uint8_t constant = 0;
    std::string variable;
    std::int32_t typeCode = 0;
    std::size_t characters = 0;  // ASCII and PACKED_ASCII: the variable's size
    std::uint32_t mask = 0;      // 0: the whole field
    bool info = false;
    std::size_t offset = 0;  // from the start of the list's bytes
    std::size_t width = 0;
};

struct WireLayout {
    std::vector<WireField> fields;
    std::size_t size = 0;
};

// A command's response codes as its description lists them, with English texts.
struct ResponseCodeTable {
    std::vector<std::string> texts;
    std::vector<hart::ResponseCode> codes;  // texts point into `texts`
};

struct DescribedTransaction {
    std::string commandName;
    int command = 0;
    int number = 0;
    std::int32_t operation = 0;  // host::CommandOperation
    WireLayout request;
    WireLayout reply;  // response code and device status first
    std::shared_ptr<const ResponseCodeTable> responseCodes;
    // Why the transaction cannot be encoded or decoded (a field without a
    // variable, a type without a wire form); empty when it can.
    std::string defect;
};

struct FieldValue {
    const WireField* field = nullptr;
    Variant value;
};

struct ReplyReading {
    std::uint8_t responseCode = 0;
    std::uint8_t deviceStatus = 0;
    hart::ResponseMeaning meaning;
    bool carriesData = false;        // false for error-only, communication-error and error replies
    std::vector<FieldValue> fields;  // the data fields (after the status), constants and Info items included
};

class CommandCodec {
public:
    explicit CommandCodec(Session& session);

    // Throws std::invalid_argument naming the command (and the transaction) when none is described.
    [[nodiscard]] const DescribedTransaction& transaction(int command, int number) const;
    // The transaction numbers of a command, ascending; empty for a command that is not described.
    [[nodiscard]] std::vector<int> transactionNumbers(int command) const;

    // From the session's current values. A value its field cannot carry is
    // refused with std::invalid_argument naming the variable and the reason.
    [[nodiscard]] hart::Bytes encodeRequest(const DescribedTransaction& transaction) const;
    // Status bytes and data, as the device would answer (response_code and device_status first).
    [[nodiscard]] hart::Bytes encodeReply(const DescribedTransaction& transaction) const;

    // What a reply says, without storing anything; throws ReplyError as above.
    [[nodiscard]] static ReplyReading readReply(const DescribedTransaction& transaction, std::uint8_t responseCode,
                                                std::uint8_t deviceStatus, hart::ByteView data);
    ReplyReading storeReply(const DescribedTransaction& transaction, std::uint8_t responseCode,
                            std::uint8_t deviceStatus, hart::ByteView data);
    // A whole reply frame to `request`: the frame is parsed (FrameError for a
    // bad checksum and the like), must answer the request (ReplyError naming
    // both addresses or commands) and is stored.
    ReplyReading takeReply(const DescribedTransaction& transaction, const hart::Frame& request, hart::ByteView reply,
                           hart::Medium medium);
    // A request's data into the session, as a device takes them; throws ReplyError when data are missing.
    void storeRequest(const DescribedTransaction& transaction, hart::ByteView data);
    // What a request's data say, without storing anything (a device checks them first); throws as storeRequest.
    [[nodiscard]] static std::vector<FieldValue> readRequest(const DescribedTransaction& transaction,
                                                             hart::ByteView data);

    [[nodiscard]] hart::Frame requestFrame(const DescribedTransaction& transaction, const hart::Address& address) const;
    // The decoded fields of a frame's data for a trace line.
    [[nodiscard]] static std::vector<hart::TraceField> traceFields(const DescribedTransaction& transaction,
                                                                   const hart::Frame& frame);

private:
    [[nodiscard]] hart::Bytes encode(const DescribedTransaction& transaction, const WireLayout& layout) const;
    void store(const std::vector<FieldValue>& fields);

    Session& session_;
    std::map<std::pair<int, int>, DescribedTransaction> transactions_;
};

// The long address of the description's device: the only entries of
// manufacturer_id and device_type, and the session's device_id (which must hold a value).
hart::Address describedDeviceAddress(const Session& session);

// A value as a trace or a person reads it: numbers as in describe-format, texts
// quoted with control characters escaped (quotedText).
std::string valueText(const Variant& value);

// The value as the device keeps it once `field` has carried it there: PACKED_ASCII upper-case, texts
// without trailing spaces. Throws hart::ValueError when the field cannot carry it.
Variant carriedValue(const WireField& field, const Variant& value);

}  // namespace refhost
