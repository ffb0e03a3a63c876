/*
 * Exercises refhost::DeviceSession against the simulated transmitter reached through
 * devicelink::SimulatorTransport. The tests cover connecting by command 0, exchanging commands
 * that fill the host session, riding out injected lost, corrupted and busy replies, and counting
 * transactions, retries and bytes. SessionBench wires a loaded description, a simulator built on
 * its component and a session at address 0 into one object, with a retry policy that does not wait
 * on busy answers. ForeignDevice sits as a Transport between a session and the simulator and
 * changes the manufacturer the device reports. With it the tests check that a session treats the
 * device as undescribed and refuses device-specific commands and method runs.
 */
#include "refhost/device_session.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "link/simulator_transport.hpp"
#include "refhost/connected_device.hpp"
#include "support/device.hpp"

namespace {

using namespace std::chrono_literals;

struct SessionBench {
    // Both arguments default, so a plain SessionBench is a fault-free simulator with the quick
    // policy.
    explicit SessionBench(sim::Options options = {}, refhost::RetryPolicy policy = quick())
        : device(host.component, std::move(options)), session(host.session, transport, 0, policy) {}

    static refhost::RetryPolicy quick() {
        refhost::RetryPolicy policy;
        // A zero busy wait keeps the busy-fault cases fast; the number of tries stays at the
        // policy default, which the "after 3 tries" message below relies on.
        policy.busyWait = 0ms;
        return policy;
    }
    // Takes the first transaction the codec lists for the command, so callers pass only commands
    // the description defines.
    int transactionOf(int command) { return session.codec().transactionNumbers(command).front(); }
    // Reads what the host session holds, not the device, so a comparison with device.value shows
    // whether an exchange copied the value across.
    refhost::Variant hostValue(const std::string& name) { return host.session.variable(name).value; }

    // Members are built in declaration order: host exists before device takes its component, and
    // transport exists before session takes it, so the fields below must keep this order.
    support::LoadedDevice host;
    sim::Transmitter device;
    devicelink::SimulatorTransport transport{device, "sim"};
    refhost::DeviceSession session;
};

TEST(DeviceSession, IdentifiesTheDeviceAndReadsIntoTheHostSession) {
    SessionBench bench;
    EXPECT_TRUE(bench.hostValue("device_id").isEmpty());
    // connect sends command 0; the identity it decodes marks the device as described and stores
    // device_id in the host session.
    bench.session.connect();
    EXPECT_TRUE(bench.session.isDescribedDevice());
    EXPECT_EQ(bench.session.identity().deviceId, 0x0A13EC);
    EXPECT_EQ(bench.hostValue("device_id"), bench.device.value("device_id"));

    // Command 13's reply carries tag and descriptor, so this one exchange fills both host
    // variables.
    const auto reading = bench.session.exchange(13, bench.transactionOf(13));
    EXPECT_EQ(reading.responseCode, 0);
    EXPECT_EQ(bench.hostValue("tag"), refhost::Variant("PH-SIM"));
    EXPECT_EQ(bench.hostValue("descriptor"), bench.device.value("descriptor"));
}

// Lost, corrupted and busy replies within the budget are invisible: the values come out right every time.
TEST(DeviceSession, RidesOutFaultsWithinTheBudget) {
    sim::Options options;
    options.faults.lostReplies = 0.3;
    options.faults.corruptedChecksums = 0.3;
    options.faults.busyAnswers = 0.3;
    auto policy = SessionBench::quick();
    // With each fault at 0.3, a try fails in more than half the cases; 20 tries make running out
    // in any of the 30 rounds unlikely, and ASSERT stops at the first round that does.
    policy.tries = 20;
    SessionBench bench(options, policy);
    for (int round = 0; round < 30; ++round) {
        // Resetting tag to "?" each round keeps a value from an earlier round from passing the
        // check.
        bench.host.session.setValue("tag", refhost::Variant("?"));
        bench.session.exchange(13, bench.transactionOf(13));
        ASSERT_EQ(bench.hostValue("tag"), refhost::Variant("PH-SIM")) << "round " << round;
    }
}

TEST(DeviceSession, NamesDeviceCommandAndReasonBeyondTheBudget) {
    struct Case {
        const char* what;
        sim::Faults faults;
        std::string message;
    };
    // Each fault is set to 1, so every try fails the same way and the budget runs out; each
    // message is only a fragment, found by substring search.
    const std::vector<Case> cases{
        {"silent", {.lostReplies = 1}, "no answer from sim address 0 to command 0 (transaction 0) after 3 tries"},
        {"corrupted", {.corruptedChecksums = 1}, "an unreadable reply (checksum"},
        {"busy", {.busyAnswers = 1}, "sim address 0, command 0 (transaction 0): the device stayed busy (busy)"},
    };
    for (const auto& c : cases) {
        sim::Options options;
        options.faults = c.faults;
        SessionBench bench(options);
        try {
            bench.session.connect();
            ADD_FAILURE() << c.what << ": connected";
        } catch (const refhost::DeviceError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            // The corrupted case must also name the device and the command, which its fragment
            // leaves out.
            if (std::string(c.what) == "corrupted") {
                EXPECT_NE(std::string(error.what()).find("from sim address 0 to command 0"), std::string::npos);
            }
        }
        // Even though connect threw, device_id must stay empty, whatever the fault.
        EXPECT_TRUE(bench.hostValue("device_id").isEmpty()) << c.what << ": stored from a failed exchange";
    }
}

// A condition of the description reads manu_mode: the host holds no value yet, so the device gives it,
// in one read, and the variable's display format follows the device's mode (pH), not the description default.
TEST(DeviceSession, AConditionReadsAValueTheHostDoesNotHoldFromTheDevice) {
    SessionBench bench;
    // Preconditions: the device holds 0 for manu_mode, while the host holds something else and has
    // never read it, so any change afterwards comes from the device.
    ASSERT_EQ(bench.device.value("manu_mode"), refhost::Variant(std::int32_t{0}));
    ASSERT_NE(bench.hostValue("manu_mode"), bench.device.value("manu_mode"));
    EXPECT_EQ(bench.host.session.variable("manu_mode").state, refhost::ValueState::unread);

    // Describing this variable evaluates a condition on manu_mode, and that evaluation triggers
    // the read from the device.
    const auto described = bench.host.session.describeVariable("manu_pv_process_entry");
    EXPECT_EQ(dynamic_cast<const refhost::VariableType&>(*described->type).displayFormat, ".2f");
    EXPECT_EQ(bench.hostValue("manu_mode"), refhost::Variant(std::int32_t{0}));
    EXPECT_EQ(bench.host.session.variable("manu_mode").state, refhost::ValueState::current);
    EXPECT_EQ(bench.session.counts().transactions, 2);  // command 0, then the one read that carries manu_mode
    EXPECT_EQ(bench.session.counts().retries, 0);
    EXPECT_GT(bench.session.counts().requestBytes, 0);
    EXPECT_GT(bench.session.counts().replyBytes, bench.session.counts().requestBytes);

    // The result is discarded; only the transaction count it leaves behind is checked.
    static_cast<void>(bench.host.session.describeVariable("manu_pv_process_entry"));
    EXPECT_EQ(bench.session.counts().transactions, 2) << "a value read once is held";
}

// One read fetches every unread value it carries; an edit the host has not written stays the host's.
TEST(DeviceSession, AFetchKeepsTheHostsEditsAndHoldsTheRest) {
    SessionBench bench;
    auto& session = bench.host.session;
    // edit marks descriptor as edited without sending it to the device.
    session.variable("descriptor").edit(refhost::Variant("EDITED"));
    // Asking for tag, which the host has not read, makes the session fetch with command 13.
    static_cast<void>(session.value("tag"));
    EXPECT_EQ(bench.hostValue("tag"), refhost::Variant("PH-SIM"));
    EXPECT_EQ(bench.hostValue("descriptor"), refhost::Variant("EDITED"));
    EXPECT_EQ(session.variable("descriptor").state, refhost::ValueState::edited);
    EXPECT_EQ(session.variable("date").state, refhost::ValueState::current) << "command 13 carries the date too";
    EXPECT_EQ(session.variable("date").value, bench.device.value("date"));

    // Once the device took the edit, it is the device's value.
    session.variable("message").edit(refhost::Variant("SENT"));
    // Command 17 writes message; after the exchange the edit counts as current.
    bench.session.exchange(17, bench.transactionOf(17));
    EXPECT_EQ(session.variable("message").state, refhost::ValueState::current);
    EXPECT_EQ(bench.device.value("message"), refhost::Variant("SENT"));
}

// Every try counts its request bytes and every reply its bytes; a lost reply is one retry more.
TEST(DeviceSession, CountsTransactionsRetriesAndBytes) {
    sim::Options options;
    options.faults.lostReplies = 0.5;
    auto policy = SessionBench::quick();
    // Half the replies are lost, so a budget of 30 tries keeps each of the ten rounds going.
    policy.tries = 30;
    SessionBench bench(options, policy);
    bench.session.connect();
    const auto connected = bench.session.counts();
    // Retries are not transactions: connect counts one, however many tries it took.
    EXPECT_EQ(connected.transactions, 1);

    // A second bench without faults measures one request and one reply of command 13, for
    // comparison.
    SessionBench clean;
    clean.session.connect();
    const auto beforeOne = clean.session.counts();
    clean.session.exchange(13, clean.transactionOf(13));
    const auto requestSize = clean.session.counts().requestBytes - beforeOne.requestBytes;
    const auto replySize = clean.session.counts().replyBytes - beforeOne.replyBytes;
    const auto& tag = clean.session.codec().transaction(13, clean.transactionOf(13));
    // The counted request bytes must equal the whole encoded frame for this transaction at
    // long-form address 0, 0, 0.
    EXPECT_EQ(requestSize,
              static_cast<long>(
                  hart::encodeFrame(clean.session.codec().requestFrame(tag, hart::Address::longForm(0, 0, 0))).size()));
    constexpr long rounds = 10;
    for (long round = 0; round < rounds; ++round) {
        bench.session.exchange(13, bench.transactionOf(13));
    }
    const auto counts = bench.session.counts();
    const auto retries = counts.retries - connected.retries;
    EXPECT_EQ(counts.transactions - connected.transactions, rounds);
    // With half the replies lost over ten rounds, a run without any retry is very unlikely.
    EXPECT_GT(retries, 0);
    // Every try sends a request, but a lost reply brings no bytes: with 10 rounds and, say, 7
    // retries, 17 requests and 10 replies are counted.
    EXPECT_EQ(counts.requestBytes - connected.requestBytes, (rounds + retries) * requestSize);
    EXPECT_EQ(counts.replyBytes - connected.replyBytes, rounds * replySize);
}

// The simulator as a device of another make: its command 0 reply carries another manufacturer.
class ForeignDevice : public devicelink::Transport {
public:
    ForeignDevice(devicelink::Transport& device, std::size_t manufacturerOffset)
        : device_(device), manufacturerOffset_(manufacturerOffset) {}
    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override {
        auto forwarded = request;
        // Flips the low bit of the manufacturer in a long address, and flips it back on the reply,
        // so the simulator still sees its own address while the session sees another make; short
        // addresses pass unchanged.
        forwarded.address.manufacturerId ^= foreignBit(request.address);
        auto bytes = device_.exchange(forwarded, timeout);
        // A lost reply passes through empty, so the session's retry handling still applies.
        if (!bytes) {
            return bytes;
        }
        auto reply = hart::decodeFrame(*bytes, hart::Medium::ip);
        reply.address.manufacturerId ^= foreignBit(reply.address);
        if (request.command == 0) {
            // Only command 0 carries the manufacturer in its reply data; flipping one bit there
            // makes the reported identity foreign.
            reply.data.at(manufacturerOffset_) ^= 0x01;
        }
        return hart::encodeFrame(reply);
    }
    [[nodiscard]] std::string name() const override { return "foreign"; }

private:
    static std::uint8_t foreignBit(const hart::Address& address) { return address.isLong ? 0x01 : 0x00; }
    devicelink::Transport& device_;
    std::size_t manufacturerOffset_;
};

// Where command 0's reply data carry the manufacturer.
std::size_t manufacturerOffset(const refhost::CommandCodec& codec) {
    // The field is looked up in the description's command 0 reply layout rather than at a fixed
    // index.
    const auto& identify = codec.transaction(0, codec.transactionNumbers(0).front());
    const auto manufacturer = std::find_if(identify.reply.fields.begin(), identify.reply.fields.end(),
                                           [](const auto& field) { return field.variable == "manufacturer_id"; });
    if (manufacturer == identify.reply.fields.end()) {
        // Without manufacturer_id there is nothing to alter, so the helper throws instead of
        // returning an offset.
        throw std::logic_error("command 0 carries no manufacturer_id");
    }
    // Field offsets count the status bytes; subtracting hart::statusSize indexes the decoded reply
    // data that ForeignDevice edits.
    return manufacturer->offset - hart::statusSize;
}

TEST(DeviceSession, AForeignDeviceGetsUniversalCommandsOnly) {
    SessionBench bench;
    ForeignDevice foreign(bench.transport, manufacturerOffset(bench.session.codec()));
    // The session uses the foreign transport but shares the bench's host session, so hostValue
    // shows what this session stored.
    refhost::DeviceSession session(bench.host.session, foreign, 0, SessionBench::quick());
    session.connect();
    EXPECT_FALSE(session.isDescribedDevice());
    // The foreign manufacturer_id is not copied into the host session.
    EXPECT_TRUE(bench.hostValue("manufacturer_id").isEmpty());
    // Universal command 13 still goes through and fills tag.
    session.exchange(13, bench.transactionOf(13));
    EXPECT_EQ(bench.hostValue("tag"), refhost::Variant("PH-SIM"));
    // The tag's handling reads the access code, which only a device-specific read carries: it stays the host's.
    EXPECT_NO_THROW(static_cast<void>(bench.host.session.describeVariable("tag")));

    // Finds the first command from 128 upward that the codec defines; the description must define
    // at least one.
    int deviceSpecific = 128;
    while (session.codec().transactionNumbers(deviceSpecific).empty()) {
        ++deviceSpecific;
    }
    try {
        session.exchange(deviceSpecific, bench.transactionOf(deviceSpecific));
        ADD_FAILURE() << "a device-specific command went to a foreign device";
    } catch (const refhost::DeviceError& error) {
        const std::string message = error.what();
        // Both identities appear, the device named by its transport name "foreign", and the
        // refused command is named too.
        EXPECT_NE(message.find("foreign address 0 is manufacturer 0x"), std::string::npos) << message;
        EXPECT_NE(message.find("not the device this description is for (manufacturer 0x"), std::string::npos)
            << message;
        EXPECT_NE(message.find("command " + std::to_string(deviceSpecific)), std::string::npos) << message;
    }
}

// A method run on a foreign device is refused before it starts, naming both identities.
TEST(DeviceSession, AForeignDeviceRunsNoMethods) {
    SessionBench bench;
    ForeignDevice foreign(bench.transport, manufacturerOffset(bench.session.codec()));
    refhost::DeviceSession session(bench.host.session, foreign, 0, SessionBench::quick());
    try {
        // Constructing ConnectedDevice must throw for the foreign identity; the callback fails the
        // test if a notice arrives instead.
        refhost::ConnectedDevice device(session, [](const std::string& message) { ADD_FAILURE() << message; });
        ADD_FAILURE() << "a foreign device was taken for method runs";
    } catch (const refhost::DeviceError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("foreign address 0 is manufacturer 0x"), std::string::npos) << message;
        EXPECT_NE(message.find("not the device this description is for (manufacturer 0x"), std::string::npos)
            << message;
        EXPECT_NE(message.find("): methods are not run on it"), std::string::npos) << message;
    }
}

}  // namespace
