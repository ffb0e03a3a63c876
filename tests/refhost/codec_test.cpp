/*
 * Tests the reference host's command codec, which encodes a described transaction's request and
 * reply layouts from a session's variables and stores received bytes back into them. A round-trip
 * test passes sample values for every described command and transaction from one loaded device to
 * a second one. Fixture tests then each cover one rule: error-only replies, short and long
 * replies, reply constants, Info items, masked fields that share a byte, values that do not fit,
 * unknown commands, whole-frame checks and trace masking. A last test shows how a session without
 * descriptions leaves transactions marked with a defect that blocks their use.
 */
#include "refhost/codec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "hart/types.hpp"
#include "support/device.hpp"

namespace {

using hart::Bytes;
using hart::fromHex;
using refhost::CommandCodec;
using refhost::ReplyError;
using refhost::Variant;
using refhost::WireField;

// A value that fits the field, different for every (transaction, field) so that a
// value landing in the wrong field or the wrong variable shows.
Variant sampleValue(const WireField& field, unsigned seed) {
    static constexpr std::string_view characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-/.+";
    switch (field.typeCode) {
        case host::typeFloat:
            // Quarter steps from 1.5 are exact in single precision, so the round trip can be
            // compared with ==. For example, seed 5 gives 2.75.
            return 1.5f + 0.25f * static_cast<float>(seed % 4000);
        case host::typeAscii:
        case host::typePackedAscii: {
            std::string text;
            for (std::size_t i = 0; i < field.characters; ++i) {
                // Steps of 7 per seed and 3 per position through the pool make neighbouring seeds
                // give different text.
                text += characters[(seed * 7 + i * 3) % characters.size()];
            }
            return text;
        }
        case host::typeDate:
            // The three parts range over 1 to 28, 1 to 12 and 1950 to 2099, so every seed forms a
            // real date inside the range the codec accepts. For example, seed 30 gives 3, 7 and
            // 1980.
            return hart::formatDate({static_cast<int>(1 + seed % 28), static_cast<int>(1 + seed % 12),
                                     static_cast<int>(1950 + seed % 150)});
        default:
            break;
    }
    // A masked field's largest value is its mask shifted down by maskShift. An unmasked field's
    // largest value is the unsigned maximum for its byte width.
    const auto max = field.mask != 0 ? field.mask >> hart::maskShift(field.mask) : hart::unsignedMax(field.width);
    // The multiply wraps in 32 bits and spreads consecutive seeds apart. Widening max to 64 bits
    // before adding 1 keeps a full 32-bit maximum from wrapping to a zero divisor.
    return static_cast<std::int32_t>((seed * 2654435761u + 17u) % (std::uint64_t{max} + 1));
}

// Sets a sample value for every variable of the transaction; the response code is 0 so that the reply carries data.
void setSamples(refhost::Session& session, const refhost::DescribedTransaction& transaction, unsigned seed) {
    // Each transaction's seeds start 16 apart and rise by one per non-constant field, across both
    // the request and the reply.
    unsigned n = seed * 16;
    for (const auto* layout : {&transaction.request, &transaction.reply}) {
        for (const auto& field : layout->fields) {
            if (!field.isConstant) {
                session.setValue(field.variable, sampleValue(field, ++n));
            }
        }
    }
    // Overrides the sample in the first reply field, because a nonzero response code would make
    // the reply error-only, and its data would not be stored.
    session.setValue(transaction.reply.fields[0].variable, std::int32_t{0});
}

// The variables a list stores, with the sender's values.
void expectStored(const refhost::Session& sender, const refhost::Session& receiver, const refhost::WireLayout& layout,
                  std::size_t first, const std::string& what) {
    for (std::size_t i = first; i < layout.fields.size(); ++i) {
        const auto& field = layout.fields[i];
        // Info fields are skipped because they are encoded but never stored on receipt. Both
        // callers pass 0 for first.
        if (field.isConstant || field.info) {
            continue;
        }
        EXPECT_EQ(receiver.variable(field.variable).value, sender.variable(field.variable).value)
            << what << ": " << field.variable;
    }
}

TEST(CommandCodec, EveryDescribedTransactionRoundTrips) {
    // Two separate sessions ensure a value can reach the receiver only through the encoded bytes.
    support::LoadedDevice sender;
    support::LoadedDevice receiver;
    CommandCodec send(sender.session);
    CommandCodec receive(receiver.session);
    int transactions = 0;
    bool sawInfo = false;
    bool sawSharedByte = false;
    for (int command = 0; command <= 255; ++command) {
        for (const int number : send.transactionNumbers(command)) {
            ++transactions;
            const auto what = "command " + std::to_string(command) + " transaction " + std::to_string(number);
            SCOPED_TRACE(what);
            const auto& transaction = send.transaction(command, number);
            // An empty defect means the description is complete enough to encode.
            ASSERT_EQ(transaction.defect, "");
            setSamples(sender.session, transaction, static_cast<unsigned>(transactions));

            const auto request = send.encodeRequest(transaction);
            EXPECT_EQ(request.size(), transaction.request.size);
            receive.storeRequest(receive.transaction(command, number), request);
            expectStored(sender.session, receiver.session, transaction.request, 0, what + " request");

            const auto reply = send.encodeReply(transaction);
            ASSERT_EQ(reply.size(), transaction.reply.size);
            // reply[0] and reply[1] are the response code and device status, passed separately
            // from the data after the statusSize bytes.
            const auto reading = receive.storeReply(receive.transaction(command, number), reply[0], reply[1],
                                                    hart::ByteView(reply).subspan(hart::statusSize));
            EXPECT_EQ(reading.carriesData, reply.size() > hart::statusSize);
            expectStored(sender.session, receiver.session, transaction.reply, 0, what + " reply");

            // What was stored encodes to the same bytes again, where no Info item stayed behind.
            const auto hasInfo = [](const refhost::WireLayout& layout) {
                return std::any_of(layout.fields.begin(), layout.fields.end(), [](const auto& f) { return f.info; });
            };
            // Info items are not stored, so the receiver would encode its own earlier values for
            // them. Only transactions without Info items are compared byte for byte.
            if (!hasInfo(transaction.request) && !hasInfo(transaction.reply)) {
                EXPECT_EQ(receive.encodeRequest(receive.transaction(command, number)), request);
                EXPECT_EQ(receive.encodeReply(receive.transaction(command, number)), reply);
            }

            for (const auto* layout : {&transaction.request, &transaction.reply}) {
                for (const auto& field : layout->fields) {
                    sawInfo = sawInfo || field.info;
                    // A shared byte is a masked field followed by another masked field at the same
                    // offset. Together with sawInfo, this flag proves the round trip exercised
                    // both cases.
                    sawSharedByte = sawSharedByte || (field.mask != 0 && field.offset + field.width < layout->size &&
                                                      &field != &layout->fields.back() && (&field + 1)->mask != 0 &&
                                                      (&field + 1)->offset == field.offset);
                }
            }
        }
    }
    // Pins the total number of described transactions over all 256 command numbers.
    EXPECT_EQ(transactions, 258);
    EXPECT_TRUE(sawInfo);
    EXPECT_TRUE(sawSharedByte);
}

class CodecRules : public testing::Test {
protected:
    // The codec is built after the fixture's device and is bound to that device's session.
    void SetUp() override { codec = std::make_unique<CommandCodec>(device.session); }

    refhost::Session& session() { return device.session; }
    const Variant& value(const std::string& name) { return session().variable(name).value; }

    // Reply data for command 13: tag, descriptor and date.
    Bytes command13Data() {
        session().setValue("tag", "PH-101");
        session().setValue("descriptor", "BASIN 4");
        session().setValue("date", "2026-12-01");
        session().setValue("response_code", std::int32_t{0});
        session().setValue("device_status", std::int32_t{0});
        // Encodes a full command 13 reply, then clears the three variables so that a later store
        // must fill them from the bytes alone. The first two bytes, the status, are dropped.
        const auto reply = codec->encodeReply(codec->transaction(13, 0));
        clearValues({"tag", "descriptor", "date"});
        return {reply.begin() + 2, reply.end()};
    }

    void clearValues(std::initializer_list<const char*> names) {
        for (const auto* name : names) {
            session().setValue(name, Variant());
        }
    }

    support::LoadedDevice device;
    std::unique_ptr<CommandCodec> codec;
};

TEST_F(CodecRules, ErrorOnlyReplyStoresOnlyTheStatus) {
    // Response code 16 counts as an error: the status pair is stored, the data is ignored and tag
    // stays empty.
    const auto reading = codec->storeReply(codec->transaction(13, 0), 16, 0x40, {});
    EXPECT_FALSE(reading.carriesData);
    EXPECT_EQ(reading.meaning, (hart::ResponseMeaning{hart::ResponseClass::error, "Access restricted"}));
    EXPECT_EQ(value("response_code"), Variant(std::int32_t{16}));
    EXPECT_EQ(value("device_status"), Variant(std::int32_t{0x40}));
    EXPECT_TRUE(value("tag").isEmpty());
}

TEST_F(CodecRules, SuccessWithoutDataIsAnErrorOnlyReplyToo) {
    // A zero response code with no data bytes is still treated as carrying no data.
    const auto reading = codec->storeReply(codec->transaction(13, 0), 0, 0, {});
    EXPECT_FALSE(reading.carriesData);
    EXPECT_TRUE(value("tag").isEmpty());
}

TEST_F(CodecRules, LongerReplyIsReadAsFarAsTheLayoutGoes) {
    auto data = command13Data();
    data.insert(data.end(), {0xDE, 0xAD, 0xBE});
    // The three bytes beyond the layout are ignored, and only the three described fields are
    // stored.
    const auto reading = codec->storeReply(codec->transaction(13, 0), 0, 0, data);
    EXPECT_EQ(reading.fields.size(), 3u);
    EXPECT_EQ(value("tag"), Variant("PH-101"));
    EXPECT_EQ(value("descriptor"), Variant("BASIN 4"));
    EXPECT_EQ(value("date"), Variant("2026-12-01"));
}

TEST_F(CodecRules, ShorterReplyNamesTheMissingFieldAndStoresNoData) {
    const auto data = command13Data();
    try {
        // The data is cut to 10 bytes, but the message says 12 because the count includes the two
        // status bytes. The descriptor starts at byte 8, so the tag occupies bytes 2 to 7.
        codec->storeReply(codec->transaction(13, 0), 0, 0x20, hart::ByteView(data).first(10));
        ADD_FAILURE() << "a short reply was taken";
    } catch (const ReplyError& error) {
        EXPECT_STREQ(error.what(),
                     "reply of command 13, transaction 0 ends after 12 bytes, before descriptor (bytes 8 to 19)");
    }
    EXPECT_TRUE(value("tag").isEmpty()) << "the tag before the missing field is not stored either";
    // The status is stored even though the short data is refused.
    EXPECT_EQ(value("device_status"), Variant(std::int32_t{0x20}));

    // A warning carries data like a success; an error reply's data are not looked at.
    EXPECT_THROW(codec->storeReply(codec->transaction(48, 0), 8, 0, fromHex("01 02")), ReplyError);
    const auto refused = codec->storeReply(codec->transaction(13, 0), 6, 0, hart::ByteView(data).first(10));
    EXPECT_FALSE(refused.carriesData);
    EXPECT_EQ(refused.meaning.text, "Field device specific error");
    EXPECT_TRUE(value("tag").isEmpty());
}

TEST_F(CodecRules, ReplyConstantIsChecked) {
    try {
        // Byte 2, the first after the status pair, must equal the described constant 0x89 (137),
        // so 0x88 (136) is refused before anything is stored.
        codec->storeReply(codec->transaction(144, 393), 0, 0, fromHex("88 00 04 D2"));
        ADD_FAILURE() << "a reply with another index was taken";
    } catch (const ReplyError& error) {
        EXPECT_STREQ(error.what(),
                     "reply of command 144, transaction 393 carries 136 at byte 2 where the description has the "
                     "constant 137");
    }
    EXPECT_TRUE(value("manu_alarm_enable_code").isEmpty());
    codec->storeReply(codec->transaction(144, 393), 0, 0, fromHex("89 00 04 D2"));
    // The bytes 04 D2 after the constant and a zero byte give 1234.
    EXPECT_EQ(value("manu_alarm_enable_code"), Variant(std::int32_t{1234}));
}

TEST_F(CodecRules, CommunicationErrorLeavesTheDeviceStatus) {
    session().setValue("device_status", std::int32_t{0x40});
    // 0x88 is read as a communication error, so the second byte is not taken as device status and
    // the earlier 0x40 stays.
    const auto reading = codec->storeReply(codec->transaction(3, 0), 0x88, 0x00, {});
    EXPECT_FALSE(reading.carriesData);
    EXPECT_EQ(reading.meaning.text, "communication error: longitudinal parity error");
    EXPECT_EQ(value("response_code"), Variant(std::int32_t{0x88}));
    EXPECT_EQ(value("device_status"), Variant(std::int32_t{0x40}));
}

TEST_F(CodecRules, InfoItemsTravelButAreNotStored) {
    const auto& transaction = codec->transaction(35, 0);
    session().setValue("meas_value_units", std::int32_t{59});
    session().setValue("meas_upper_range_value", 14.0f);
    session().setValue("meas_lower_range_value", 0.0f);
    // The request carries the units from the session (3B is 59), followed by 14.0 and 0.0 as
    // big-endian floats.
    EXPECT_EQ(hart::toHex(codec->encodeRequest(transaction)), "3B 41 60 00 00 00 00 00 00");
    session().setValue("meas_value_units", std::int32_t{1});
    // The reply's units byte 3C is not stored because it is an Info item. 41400000 is 12.0 and
    // 3F800000 is 1.0, and both are stored.
    codec->storeReply(transaction, 0, 0, fromHex("3C 41 40 00 00 3F 80 00 00"));
    EXPECT_EQ(value("meas_value_units"), Variant(std::int32_t{1}));
    EXPECT_EQ(value("meas_upper_range_value"), Variant(12.0f));
    EXPECT_EQ(value("meas_lower_range_value"), Variant(1.0f));
}

TEST_F(CodecRules, MaskedFieldsShareTheirByte) {
    const auto& transaction = codec->transaction(0, 0);
    EXPECT_EQ(transaction.reply.size, 14u);  // status, 254, ids and revisions, one shared byte, flags, device id
    session().setValue("response_code", std::int32_t{0});
    session().setValue("device_status", std::int32_t{0});
    for (const auto& [name, number] : std::map<std::string, std::int32_t>{{"manufacturer_id", 42},
                                                                          {"device_type", 77},
                                                                          {"request_preambles", 5},
                                                                          {"universal_revision", 5},
                                                                          {"transmitter_revision", 2},
                                                                          {"software_revision", 3},
                                                                          {"hardware_revision", 5},
                                                                          {"physical_signaling_code", 1},
                                                                          {"device_flags", 0},
                                                                          {"device_id", 0x0A13EC}}) {
        session().setValue(name, number);
    }
    // hardware_revision 5 and physical_signaling_code 1 share byte 29: 5 shifted left by 3 is 40,
    // plus 1 is 41, which is 0x29. This gives hardware_revision five bits and the code three.
    EXPECT_EQ(hart::toHex(codec->encodeReply(transaction)), "00 00 FE 2A 4D 05 05 02 03 29 00 0A 13 EC");
    session().setValue("hardware_revision", std::int32_t{32});
    // 32 needs six bits, so the shared byte cannot hold it and encoding throws.
    EXPECT_THROW(static_cast<void>(codec->encodeReply(transaction)), std::invalid_argument);

    // F7 is 11110111: the top five bits give 30 and the low three bits give 7.
    codec->storeReply(transaction, 0, 0, fromHex("FE 2A 4D 05 05 02 03 F7 00 0A 13 EC"));
    EXPECT_EQ(value("hardware_revision"), Variant(std::int32_t{30}));
    EXPECT_EQ(value("physical_signaling_code"), Variant(std::int32_t{7}));
}

TEST_F(CodecRules, ValuesThatDoNotFitAreRefusedNamingVariableAndReason) {
    struct Case {
        int command;
        int transaction;
        const char* variable;
        Variant value;
        const char* message;
    };
    const Case cases[] = {
        {18, 0, "tag", "ABCDEFGHI",
         "cannot send tag (command 18, transaction 0): 9 characters, PACKED_ASCII(8) holds 8"},
        {18, 0, "tag", "PH~1",
         "cannot send tag (command 18, transaction 0): character '~' cannot be carried in PACKED_ASCII"},
        {18, 0, "date", "2023-02-29",
         "cannot send date (command 18, transaction 0): 2023-02-29 is no calendar day from 1900-01-01 to 2155-12-31"},
        {18, 0, "date", std::int32_t{20230228},
         "cannot send date (command 18, transaction 0): 20230228 is a number where a text belongs"},
        {6, 0, "polling_address", std::int32_t{256},
         "cannot send polling_address (command 6, transaction 0): 256 does not fit 1 byte (0 to 255)"},
        {6, 0, "polling_address", std::int32_t{-1},
         "cannot send polling_address (command 6, transaction 0): -1 does not fit 1 byte (0 to 255)"},
        {6, 0, "polling_address", 1.5f,
         "cannot send polling_address (command 6, transaction 0): 1.5 is not a whole number"},
        {19, 0, "final_assembly_number", std::int32_t{16777216},
         "cannot send final_assembly_number (command 19, transaction 0): 16777216 does not fit 3 bytes (0 to "
         "16777215)"},
        {145, 419, "manu_Serial_No", "ABCDEFGHIJKL",
         "cannot send manu_Serial_No (command 145, transaction 419): 12 characters, PACKED_ASCII(11) holds 11"},
        {17, 0, "message", Variant(), "cannot send message (command 17, transaction 0): it has no value"},
        {34, 0, "meas_damping_value", "slow",
         "cannot send meas_damping_value (command 34, transaction 0): a text where a number belongs"},
        {34, 0, "meas_damping_value", 1.0e39,
         "cannot send meas_damping_value (command 34, transaction 0): 1e+39 is outside FLOAT's range"},
    };
    // Every variable a request needs is reset each pass, so only the case's own value can be
    // wrong.
    for (const auto& c : cases) {
        session().setValue("tag", "PH-1");
        session().setValue("descriptor", "");
        session().setValue("date", "2026-12-01");
        session().setValue("polling_address", std::int32_t{0});
        session().setValue("unit_none", std::int32_t{0});
        session().setValue(c.variable, c.value);
        try {
            static_cast<void>(codec->encodeRequest(codec->transaction(c.command, c.transaction)));
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), std::string(c.message));
        }
    }
    session().setValue("manu_Serial_No", "ABCDEFGHIJK");
    // The length limit counts characters, not bytes: 11 characters fit and take 9 bytes of the
    // request.
    EXPECT_EQ(codec->encodeRequest(codec->transaction(145, 419)).size(), 11u) << "index, unit and 9 bytes";
}

TEST_F(CodecRules, UnknownCommandsAndTransactionsAreNamed) {
    try {
        // An unknown command and an unknown transaction of a known command give different
        // messages.
        static_cast<void>(codec->transaction(99, 0));
        ADD_FAILURE();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "command 99 is not described");
    }
    try {
        static_cast<void>(codec->transaction(144, 5));
        ADD_FAILURE();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "command 144 has no transaction 5");
    }
    EXPECT_EQ(codec->transactionNumbers(145).size(), 117u);
    // An undescribed command has an empty transaction list and does not throw.
    EXPECT_TRUE(codec->transactionNumbers(99).empty());
}

TEST_F(CodecRules, WholeReplyFramesMustAnswerTheRequest) {
    session().setValue("device_id", std::int32_t{0x0A13EC});
    const auto address = refhost::describedDeviceAddress(session());
    // The address is built from the session's description and its device_id.
    EXPECT_EQ(hart::describe(address), "2A:4D:0A13EC");
    const auto& transaction = codec->transaction(13, 0);
    const auto request = codec->requestFrame(transaction, address);
    // In the request frame, 0D is command 13 and 00 is the empty byte count.
    EXPECT_EQ(hart::toHex(hart::encodeFrame(request)), "82 AA 4D 0A 13 EC 0D 00 9D");

    hart::Frame reply = request;
    reply.type = hart::FrameType::reply;
    reply.data = command13Data();
    auto wire = hart::encodeFrame(reply, 5);
    // takeReply checks the whole frame against the request before storing any data from it.
    codec->takeReply(transaction, request, wire, hart::Medium::serial);
    EXPECT_EQ(value("tag"), Variant("PH-101"));

    clearValues({"tag"});
    // Corrupting the last byte of the frame makes takeReply throw FrameError.
    wire.back() ^= 0xFF;
    EXPECT_THROW(codec->takeReply(transaction, request, wire, hart::Medium::serial), hart::FrameError);
    reply.address.deviceId = 0x0A13ED;
    try {
        // A reply from another device id is refused with both addresses named, and tag stays
        // empty.
        codec->takeReply(transaction, request, hart::encodeFrame(reply), hart::Medium::ip);
        ADD_FAILURE();
    } catch (const ReplyError& error) {
        EXPECT_STREQ(error.what(), "reply address 2A:4D:0A13ED primary, expected 2A:4D:0A13EC primary");
    }
    EXPECT_TRUE(value("tag").isEmpty());
}

TEST_F(CodecRules, TraceLinesDecodeAndMaskTheAccessCode) {
    session().setValue("device_id", std::int32_t{0x0A13EC});
    session().setValue("unit_none", std::int32_t{0});
    session().setValue("manu_alarm_enable_code", std::int32_t{1234});
    const auto& transaction = codec->transaction(145, 393);
    const auto request = codec->requestFrame(transaction, refhost::describedDeviceAddress(session()));
    const std::string_view secret[] = {"manu_alarm_enable_code"};
    // The access code's two data bytes show as ** ** and its value as ****. unit_none is printed
    // in plain text.
    EXPECT_EQ(hart::traceLine(request, codec->traceFields(transaction, request), secret),
              "-> 2A:4D:0A13EC P cmd 145 bc 4 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****");
}

}  // namespace

namespace {

TEST(CommandCodecDefects, TransactionsLeftIncompleteAreRefusedWithTheReason) {
    refhost::Component component(support::componentPath);
    refhost::Session session(component);
    // Registering variables without describing the device leaves them untyped.
    session.registerAll();  // nothing described yet: the variables have no types
    const CommandCodec codec(session);
    // transaction() still returns the transaction, and defect names the first item it cannot use.
    const auto& transaction = codec.transaction(0, 0);
    EXPECT_EQ(transaction.defect, "reply item 1 names response_code, which has no type");
    try {
        static_cast<void>(codec.encodeRequest(transaction));
        ADD_FAILURE() << "an incomplete transaction was encoded";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(),
                     "command 0, transaction 0 cannot be used: reply item 1 names response_code, which has no type");
    }
    // readReply refuses a defective transaction just as encodeRequest does.
    EXPECT_THROW(static_cast<void>(codec.readReply(transaction, 0, 0, {})), std::invalid_argument);
}

}  // namespace
