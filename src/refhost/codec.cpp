/*
 * Turns the device description's HART commands into byte layouts and moves variable values between
 * the session and request or reply data. The CommandCodec constructor computes each command's
 * attributes once and uses LayoutBuilder to build a WireLayout for the request and the reply of
 * every transaction, keyed by command and transaction number. A fault in a description is recorded
 * as the transaction's defect rather than thrown, and turns into an exception only when that
 * transaction is used. encode writes session values into a layout through putValue; readFields and
 * getValue read values back, and storeReply and storeRequest write what was read into the session.
 */
#include "refhost/codec.hpp"

#include <cmath>
#include <limits>

#include "hart/types.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/describe.hpp"
#include "refhost/texts.hpp"

namespace refhost {
namespace {

// These are the types carried as whole numbers, and the only ones that may take a mask.
bool isIntegerType(std::int32_t code) {
    return code == host::typeUnsigned || code == host::typeEnumerated || code == host::typeBitEnumerated ||
           code == host::typeIndex;
}

// A response-code type of 0 is success and 1 or 2 is a warning. Anything else, negative values
// included, is an error.
hart::ResponseClass classOfType(std::int32_t type) {
    if (type == 0) {
        return hart::ResponseClass::success;
    }
    return type <= 2 ? hart::ResponseClass::warning : hart::ResponseClass::error;
}

// ---- describing ---------------------------------------------------------------

class LayoutBuilder {
public:
    // The builder writes into the defect string it is handed, and fail keeps only the first fault.
    // When a request builder and a reply builder share a transaction's defect, a request fault
    // therefore outlives any later reply fault.
    LayoutBuilder(const Session& session, std::string& defect) : session_(session), defect_(defect) {}

    WireLayout build(const Ref<host::IDDDataItemList>& listRef, const char* listName) {
        WireLayout layout;
        // A missing list gives an empty layout and records the defect; the entries are then taken
        // to be DataItems without a further check.
        const auto list = std::static_pointer_cast<DataItemList>(listRef);
        if (!list) {
            fail(std::string("no ") + listName + " list");
            return layout;
        }
        std::size_t position = 0;
        for (const auto& itemRef : list->entries) {
            // Positions count from 1, so messages read like "reply item 3".
            ++position;
            const auto& item = static_cast<const DataItem&>(*itemRef);
            auto field = describeField(item, std::string(listName) + " item " + std::to_string(position));
            // place runs before the push, so the field is stored with its offset already set.
            place(layout, field);
            layout.fields.push_back(std::move(field));
        }
        return layout;
    }

private:
    WireField describeField(const DataItem& item, const std::string& where) {
        WireField field;
        // A constant takes one byte. A value that is missing, negative, above 255 or fractional
        // (for example 2.5) records a defect, and no constant is set.
        if (item.kind == host::dataItemConstant) {
            field.isConstant = true;
            field.width = 1;
            const auto value = item.constant ? item.constant->number() : std::nullopt;
            if (!value || *value < 0 || *value > 255 || std::floor(*value) != *value) {
                fail(where + " is a constant without a one-byte value");
            } else {
                field.constant = static_cast<std::uint8_t>(*value);
            }
            return field;
        }
        if (!item.itemRef) {
            fail(where + " names no variable");
            // A faulty field still gets width 1, so later fields keep getting offsets. The
            // recorded defect keeps the whole transaction from being used.
            field.width = 1;
            return field;
        }
        field.variable = item.itemRef->Name();
        field.mask = static_cast<std::uint32_t>(item.mask.value_or(0));
        field.info = item.info.value_or(host::False) != host::False;
        // A missing item, a view that is no Variable and a type without a type code all end in the
        // same defect.
        const auto found = session_.model.items().find(field.variable, host::kindVariable);
        const auto* variable = found ? dynamic_cast<const Variable*>(found->VariableView().get()) : nullptr;
        const auto* type = variable != nullptr ? dynamic_cast<const VariableType*>(variable->type.get()) : nullptr;
        if (type == nullptr || !type->typeCode) {
            fail(where + " names " + field.variable + ", which has no type");
            field.width = 1;
            return field;
        }
        field.typeCode = *type->typeCode;
        // A negative or missing size counts as 0, which each size-dependent branch below refuses.
        const std::size_t size = type->size ? static_cast<std::size_t>(std::max<std::int16_t>(*type->size, 0)) : 0;
        // FLOAT always takes 4 bytes and DATE always 3, whatever size says. Integers take 1 to 4
        // bytes and ASCII one byte per character; PACKED_ASCII takes the width hart::packedWidth
        // computes from the character count.
        if (field.typeCode == host::typeFloat) {
            field.width = 4;
        } else if (isIntegerType(field.typeCode) && size >= 1 && size <= 4) {
            field.width = size;
        } else if (field.typeCode == host::typeAscii && size >= 1) {
            field.characters = size;
            field.width = size;
        } else if (field.typeCode == host::typePackedAscii && size >= 1) {
            field.characters = size;
            field.width = hart::packedWidth(size);
        } else if (field.typeCode == host::typeDate) {
            field.width = 3;
        } else {
            fail(where + " names " + field.variable + ", whose type " + std::to_string(field.typeCode) + " of size " +
                 std::to_string(size) + " has no wire form");
            field.width = 1;
        }
        // This check runs after the type checks. If a type defect was already recorded, the mask
        // defect is dropped, because only the first defect is kept.
        if (field.mask != 0 && !isIntegerType(field.typeCode)) {
            fail(where + " puts a mask on " + field.variable + ", which is no integer");
        }
        return field;
    }

    // Masked fields share the bytes of the masked fields right before them of
    // the same width, until a mask would reuse a bit already taken.
    void place(WireLayout& layout, WireField& field) {
        // For example, one-byte fields with masks 0x0F and 0xF0 placed at offset 5 both get offset
        // 5. A third field with mask 0x01 overlaps 0x0F, so it starts a new byte at offset 6.
        if (field.mask != 0 && sharedMask_ != 0 && field.width == sharedWidth_ && (sharedMask_ & field.mask) == 0) {
            field.offset = sharedOffset_;
            sharedMask_ |= field.mask;
            return;
        }
        field.offset = layout.size;
        layout.size += field.width;
        // An unmasked field sets sharedMask_ to 0, so the next masked field never joins bytes
        // across it.
        sharedMask_ = field.mask;
        sharedWidth_ = field.width;
        sharedOffset_ = field.offset;
    }

    void fail(const std::string& why) {
        if (defect_.empty()) {
            defect_ = why;
        }
    }

    const Session& session_;
    std::string& defect_;
    std::uint32_t sharedMask_ = 0;
    std::size_t sharedWidth_ = 0;
    std::size_t sharedOffset_ = 0;
};

// Each entry keeps only the English section of its description. A missing code reads as 0 and a
// missing type reads as success.
std::shared_ptr<const ResponseCodeTable> responseCodeTable(const HartCommand& command) {
    auto table = std::make_shared<ResponseCodeTable>();
    const auto list = std::static_pointer_cast<ResponseCodeList>(command.responseCodes);
    // A command without a response-code list gets an empty table rather than a null pointer, so
    // readReply can always look codes up.
    if (!list) {
        return table;
    }
    for (const auto& codeRef : list->entries) {
        table->texts.push_back(englishSection(static_cast<const ResponseCode&>(*codeRef).description.value_or("")));
    }
    for (std::size_t i = 0; i < list->entries.size(); ++i) {
        const auto& code = static_cast<const ResponseCode&>(*list->entries[i]);
        table->codes.push_back(
            {static_cast<std::uint8_t>(code.code.value_or(0)), classOfType(code.type.value_or(0)), table->texts[i]});
    }
    return table;
}

std::string transactionName(const DescribedTransaction& transaction) {
    return "command " + std::to_string(transaction.command) + ", transaction " + std::to_string(transaction.number);
}

// encode, readReply, storeReply and readRequest all call this first. A described defect therefore
// surfaces as invalid_argument, naming the transaction, the first time one of them is used.
void requireUsable(const DescribedTransaction& transaction) {
    if (!transaction.defect.empty()) {
        throw std::invalid_argument(transactionName(transaction) + " cannot be used: " + transaction.defect);
    }
}

// ---- values on the wire -------------------------------------------------------------

std::int64_t wholeNumber(const Variant& value) {
    // Negative whole numbers pass here. The 1e18 bound keeps the cast to int64 defined.
    const auto number = value.number();
    if (!number) {
        throw hart::ValueError("a text where a number belongs");
    }
    if (std::floor(*number) != *number) {
        throw hart::ValueError(valueText(value) + " is not a whole number");
    }
    if (std::abs(*number) > 1.0e18) {
        throw hart::ValueError(valueText(value) + " is far outside every integer field");
    }
    return static_cast<std::int64_t>(*number);
}

const std::string& text(const Variant& value) {
    if (!value.holds<std::string>()) {
        throw hart::ValueError(valueText(value) + " is a number where a text belongs");
    }
    return value.get<std::string>();
}

void putValue(std::span<std::uint8_t> bytes, const WireField& field, const Variant& value) {
    // An empty variant is refused for every field type, before the type is looked at.
    if (value.isEmpty()) {
        throw hart::ValueError("it has no value");
    }
    switch (field.typeCode) {
        case host::typeFloat: {
            const auto number = value.number();
            if (!number) {
                throw hart::ValueError("a text where a number belongs");
            }
            // Infinities and NaN pass on. Only finite values beyond float's largest, such as 1e39,
            // are refused, because the float cast cannot hold them.
            if (std::isfinite(*number) && std::abs(*number) > std::numeric_limits<float>::max()) {
                throw hart::ValueError(valueText(value) + " is outside FLOAT's range");
            }
            hart::putFloat(bytes, static_cast<float>(*number));
            return;
        }
        case host::typeAscii:
        case host::typePackedAscii: {
            const auto& characters = text(value);
            // A longer text is refused with a message such as "12 characters, ASCII(8) holds 8". A
            // shorter text is passed on as it is.
            if (characters.size() > field.characters) {
                const auto* const type = field.typeCode == host::typeAscii ? "ASCII(" : "PACKED_ASCII(";
                throw hart::ValueError(std::to_string(characters.size()) + " characters, " + type +
                                       std::to_string(field.characters) + ") holds " +
                                       std::to_string(field.characters));
            }
            if (field.typeCode == host::typeAscii) {
                hart::putAscii(bytes, characters);
            } else {
                hart::putPackedAscii(bytes, characters);
            }
            return;
        }
        case host::typeDate:
            // DATE takes a text, which hart::parseDate reads before the bytes are written.
            hart::putDate(bytes, hart::parseDate(text(value)));
            return;
        default:
            break;
    }
    // Every other type code, the integer types among them, is written as a whole number.
    const auto number = wholeNumber(value);
    if (field.mask == 0) {
        hart::putUnsigned(bytes, number);
    } else {
        // A masked field reads its bytes first and merges its bits into them, so fields that share
        // bytes through place keep each other's bits. This relies on all fields writing into one
        // buffer, as encode does.
        hart::putUnsigned(bytes, hart::insertMasked(hart::getUnsigned(bytes), field.mask, number));
    }
}

std::string trimmed(std::string text) {
    // Strips only trailing spaces and NULs. The set is built with an explicit length of 2 because
    // a plain literal would end at the NUL. A text that is all padding becomes empty.
    const auto end = text.find_last_not_of(std::string(" \0", 2));
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

Variant getValue(hart::ByteView bytes, const WireField& field) {
    if (field.isConstant) {
        // A constant is read from its one byte, whatever its type code.
        return static_cast<std::int32_t>(bytes[0]);
    }
    switch (field.typeCode) {
        case host::typeFloat:
            return hart::getFloat(bytes);
        case host::typeAscii:
            return trimmed(hart::getAscii(bytes));
        case host::typePackedAscii:
            return trimmed(hart::getPackedAscii(bytes));
        case host::typeDate:
            return hart::formatDate(hart::getDate(bytes));
        default:
            break;
    }
    auto number = hart::getUnsigned(bytes);
    if (field.mask != 0) {
        number = hart::extractMasked(number, field.mask);
    }
    // Values above INT32_MAX, such as a four-byte 0xFFFFFFFF, come back as double, so the Variant
    // never shows them as negative.
    if (number > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return static_cast<double>(number);
    }
    return static_cast<std::int32_t>(number);
}

// Bytes are counted as a reply counts them: the response code is byte 0.
std::string byteRange(const WireField& field) {
    // For example, a 4-byte field at offset 2 reads "bytes 2 to 5".
    if (field.width == 1) {
        return "byte " + std::to_string(field.offset);
    }
    return "bytes " + std::to_string(field.offset) + " to " + std::to_string(field.offset + field.width - 1);
}

// A constant has no variable name, so messages name it by its value.
std::string fieldName(const WireField& field) {
    return field.isConstant ? "the constant " + std::to_string(field.constant) : field.variable;
}

// Every field of `layout` from `first` on, read from `bytes` (which start where the layout starts).
std::vector<FieldValue> readFields(const DescribedTransaction& transaction, const WireLayout& layout, std::size_t first,
                                   hart::ByteView bytes, const char* what) {
    std::vector<FieldValue> values;
    // `first` lets a reply skip its status fields while the remaining offsets still count from the
    // response code. That is why readReply puts the two status bytes in front of the data.
    for (std::size_t i = first; i < layout.fields.size(); ++i) {
        const auto& field = layout.fields[i];
        // A field that runs past the data throws ReplyError naming that field, and none of the
        // fields read before it are returned.
        if (field.offset + field.width > bytes.size()) {
            throw ReplyError(std::string(what) + " of " + transactionName(transaction) + " ends after " +
                             std::to_string(bytes.size()) + " bytes, before " + fieldName(field) + " (" +
                             byteRange(field) + ")");
        }
        auto value = getValue(bytes.subspan(field.offset, field.width), field);
        // A wire byte that differs from the described constant means the reply does not match the
        // description, so it is thrown as a ReplyError.
        if (field.isConstant && value != Variant(static_cast<std::int32_t>(field.constant))) {
            throw ReplyError(std::string(what) + " of " + transactionName(transaction) + " carries " +
                             valueText(value) + " at " + byteRange(field) + " where the description has the constant " +
                             std::to_string(field.constant));
        }
        values.push_back({&field, std::move(value)});
    }
    return values;
}

bool carriesStatus(const WireLayout& reply) {
    // The reply must open with two one-byte variable fields at offsets 0 and 1; storeReply writes
    // the response code and the device status into these variables.
    return reply.fields.size() >= hart::statusSize && !reply.fields[0].isConstant && reply.fields[0].width == 1 &&
           reply.fields[0].offset == 0 && !reply.fields[1].isConstant && reply.fields[1].width == 1 &&
           reply.fields[1].offset == 1;
}

}  // namespace

std::string valueText(const Variant& value) {
    if (value.holds<std::string>()) {
        return quotedText(value.get<std::string>());
    }
    // A float that is no number is spelled as toJson writes it ("NaN", "Infinity"), without quotes.
    const auto json = toJson(value);
    // A number comes out as the JSON dump writes it; a string is returned without quotes.
    return json.is_string() ? json.get<std::string>() : json.dump();
}

// For each command in the session's list, fills a fresh HartCommand through ComputeCmdAttrs and
// then describes each of its transactions. Both layouts are built even when the request already
// has a defect. The reply's status check runs only on a transaction that has no defect yet.
CommandCodec::CommandCodec(Session& session) : session_(session) {
    for (const auto& ref : session.commandList.entries) {
        const auto name = ref->Name();
        host::Ref<host::IDDHartCommand> object = session.model.objects().newHartCommand();
        session.dataModel().ComputeCmdAttrs(session.kernel, session.model, name, object);
        const auto& command = dynamic_cast<const HartCommand&>(*object);
        const auto codes = responseCodeTable(command);
        for (const auto& transactionRef : command.transactions->entries) {
            const auto& described = static_cast<const Transaction&>(*transactionRef);
            DescribedTransaction transaction;
            transaction.commandName = name;
            transaction.command = command.number.value_or(0);
            transaction.number = described.number.value_or(0);
            transaction.operation = command.operation.value_or(host::operationRead);
            // All transactions of one command share one response-code table.
            transaction.responseCodes = codes;
            // Both builders write the same defect string, so the first fault in either the request
            // or the reply is the one kept.
            LayoutBuilder requestBuilder(session, transaction.defect);
            transaction.request = requestBuilder.build(described.request, "request");
            LayoutBuilder replyBuilder(session, transaction.defect);
            transaction.reply = replyBuilder.build(described.reply, "reply");
            if (transaction.defect.empty() && !carriesStatus(transaction.reply)) {
                transaction.defect = "the reply does not open with the two status bytes";
            }
            // When a command and transaction number are described twice, the first layouts stay
            // but are marked unusable, and the message names the command that repeated them.
            const auto key = std::make_pair(transaction.command, transaction.number);
            if (!transactions_.emplace(key, std::move(transaction)).second) {
                transactions_.at(key).defect = "described twice, the second time by " + name;
            }
        }
    }
}

const DescribedTransaction& CommandCodec::transaction(int command, int number) const {
    const auto found = transactions_.find({command, number});
    if (found != transactions_.end()) {
        return found->second;
    }
    // Tells an undescribed command apart from a missing transaction number, so the message says
    // which one it is.
    if (transactionNumbers(command).empty()) {
        throw std::invalid_argument("command " + std::to_string(command) + " is not described");
    }
    throw std::invalid_argument("command " + std::to_string(command) + " has no transaction " + std::to_string(number));
}

std::vector<int> CommandCodec::transactionNumbers(int command) const {
    std::vector<int> numbers;
    // The map is ordered by command and then by number, so starting from the lowest possible
    // number collects the command's transaction numbers in ascending order.
    for (auto it = transactions_.lower_bound({command, std::numeric_limits<int>::min()});
         it != transactions_.end() && it->first.first == command; ++it) {
        numbers.push_back(it->first.second);
    }
    return numbers;
}

hart::Bytes CommandCodec::encode(const DescribedTransaction& transaction, const WireLayout& layout) const {
    requireUsable(transaction);
    // The buffer starts zeroed, so bits that no masked field sets go out as 0. Each field writes
    // only its own byte range.
    hart::Bytes bytes(layout.size, 0);
    for (const auto& field : layout.fields) {
        const auto span = std::span(bytes).subspan(field.offset, field.width);
        if (field.isConstant) {
            // A constant's byte is written straight from the description and never reads a
            // variable.
            span[0] = field.constant;
            continue;
        }
        try {
            putValue(span, field, session_.variable(field.variable).value);
        } catch (const hart::ValueError& error) {
            throw std::invalid_argument("cannot send " + field.variable + " (" + transactionName(transaction) +
                                        "): " + error.what());
        }
    }
    return bytes;
}

hart::Bytes CommandCodec::encodeRequest(const DescribedTransaction& transaction) const {
    return encode(transaction, transaction.request);
}

hart::Bytes CommandCodec::encodeReply(const DescribedTransaction& transaction) const {
    return encode(transaction, transaction.reply);
}

ReplyReading CommandCodec::readReply(const DescribedTransaction& transaction, std::uint8_t responseCode,
                                     std::uint8_t deviceStatus, hart::ByteView data) {
    requireUsable(transaction);
    ReplyReading reading;
    reading.responseCode = responseCode;
    reading.deviceStatus = deviceStatus;
    reading.meaning = hart::responseMeaning(responseCode, transaction.responseCodes->codes);
    // A reply without data, or one whose code is in the error class, carries no fields. Only the
    // codes and their meaning are returned then.
    reading.carriesData = !data.empty() && reading.meaning.responseClass != hart::ResponseClass::error;
    if (!reading.carriesData) {
        return reading;
    }
    // Puts the two status bytes in front so the data lines up with the reply's offsets, which
    // count the response code as byte 0.
    hart::Bytes bytes{responseCode, deviceStatus};
    bytes.insert(bytes.end(), data.begin(), data.end());
    reading.fields = readFields(transaction, transaction.reply, hart::statusSize, bytes, "reply");
    return reading;
}

void CommandCodec::store(const std::vector<FieldValue>& fields) {
    for (const auto& [field, value] : fields) {
        // Constants and info fields are read but never written to the session.
        if (!field->isConstant && !field->info) {
            session_.setValue(field->variable, value);
        }
    }
}

ReplyReading CommandCodec::storeReply(const DescribedTransaction& transaction, std::uint8_t responseCode,
                                      std::uint8_t deviceStatus, hart::ByteView data) {
    requireUsable(transaction);
    const auto& status = transaction.reply.fields;
    // The status variables are written before the data is read, so they hold the new codes even
    // when readReply then throws. On a communication error the device-status variable keeps its
    // earlier value.
    session_.setValue(status[0].variable, static_cast<std::int32_t>(responseCode));
    if (!hart::isCommunicationError(responseCode)) {
        session_.setValue(status[1].variable, static_cast<std::int32_t>(deviceStatus));
    }
    // readFields returns all the fields or throws, so a short reply stores none of its data
    // fields.
    auto reading = readReply(transaction, responseCode, deviceStatus, data);
    store(reading.fields);
    return reading;
}

ReplyReading CommandCodec::takeReply(const DescribedTransaction& transaction, const hart::Frame& request,
                                     hart::ByteView reply, hart::Medium medium) {
    const auto frame = hart::decodeFrame(reply, medium);
    // A frame that does not answer `request` throws before anything is stored.
    if (const auto mismatch = hart::replyMismatch(request, frame)) {
        throw ReplyError(*mismatch);
    }
    return storeReply(transaction, frame.responseCode, frame.deviceStatus, frame.data);
}

void CommandCodec::storeRequest(const DescribedTransaction& transaction, hart::ByteView data) {
    store(readRequest(transaction, data));
}

std::vector<FieldValue> CommandCodec::readRequest(const DescribedTransaction& transaction, hart::ByteView data) {
    requireUsable(transaction);
    return readFields(transaction, transaction.request, 0, data, "request");
}

hart::Frame CommandCodec::requestFrame(const DescribedTransaction& transaction, const hart::Address& address) const {
    hart::Frame frame;
    frame.type = hart::FrameType::request;
    frame.address = address;
    // The data is encoded from the session's values as they are when this is called.
    frame.command = static_cast<std::uint8_t>(transaction.command);
    frame.data = encodeRequest(transaction);
    return frame;
}

std::vector<hart::TraceField> CommandCodec::traceFields(const DescribedTransaction& transaction,
                                                        const hart::Frame& frame) {
    std::vector<hart::TraceField> fields;
    // Unlike readReply, this reads frame data that has no status bytes in front. It skips
    // constants and fields that run past the data instead of throwing, so a trace can show a short
    // frame.
    const bool fromDevice = frame.fromDevice();
    const auto& layout = fromDevice ? transaction.reply : transaction.request;
    const std::size_t skipped = fromDevice ? hart::statusSize : 0;
    for (std::size_t i = skipped; i < layout.fields.size(); ++i) {
        const auto& field = layout.fields[i];
        // Reply offsets count the status bytes, which frame.data does not hold, so the status size
        // is subtracted from each offset.
        const auto offset = field.offset - skipped;
        if (field.isConstant || offset + field.width > frame.data.size()) {
            continue;
        }
        const auto value = getValue(hart::ByteView(frame.data).subspan(offset, field.width), field);
        fields.push_back({field.variable, offset, field.width, valueText(value)});
    }
    return fields;
}

hart::Address describedDeviceAddress(const Session& session) {
    // Manufacturer and device type come from the description rather than from values: the
    // variable's type must list exactly one enumeration entry, and that entry's value is used.
    const auto onlyEntry = [&](const std::string& name) {
        const auto& type = dynamic_cast<const VariableType&>(*session.variable(name).type);
        if (type.enums.size() != 1) {
            throw std::invalid_argument(name + " has " + std::to_string(type.enums.size()) +
                                        " entries; the device's address needs exactly one");
        }
        return type.enums.front().first;
    };
    const auto manufacturer = onlyEntry("manufacturer_id");
    const auto deviceType = onlyEntry("device_type");
    const auto& deviceId = session.variable("device_id").value;
    if (deviceId.isEmpty()) {
        throw std::invalid_argument("the device's long address needs device_id, which has no value");
    }
    const auto id = deviceId.number();
    // device_id must be a whole number from 0 to 0xFFFFFF.
    if (!id || *id < 0 || *id > 0xFFFFFF || std::floor(*id) != *id) {
        throw std::invalid_argument("device_id " + valueText(deviceId) + " is no 24-bit device id");
    }
    // Only the low 6 bits of the manufacturer go into the address, so 0x45 gives 0x05.
    return hart::Address::longForm(static_cast<std::uint8_t>(manufacturer & 0x3F),
                                   static_cast<std::uint8_t>(deviceType), static_cast<std::uint32_t>(*id));
}

// Passes a value through a scratch buffer of the field's width to give the value as a device would
// read it back. For example, an ASCII text loses its trailing spaces and a FLOAT keeps only float
// precision. Value errors throw ValueError, as in putValue.
Variant carriedValue(const WireField& field, const Variant& value) {
    hart::Bytes bytes(field.width);
    putValue(bytes, field, value);
    return getValue(bytes, field);
}

}  // namespace refhost
