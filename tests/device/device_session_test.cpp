/*
 * Exercises the session that carries command exchanges between the host session and a simulated
 * device over a transport, storing what comes back into the host's variables. SessionBench ties
 * the simulator, the transport, the host and the session to one manual clock, so retries, busy
 * waits and restart polls take no real time and can be checked as recorded waits. ForeignDevice
 * and HesitantDevice wrap the simulator's transport and change its replies, to show the session
 * refusing a device of another make and waiting out busy or delayed answers. Further tests cover
 * fault budgets, reads triggered by conditions, host edits kept during a fetch, byte and retry
 * counts, and read plans checked against an exhaustive search.
 */
#include "device/device_session.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "device/connected_device.hpp"
#include "sim/simulator_transport.hpp"
#include "support/clock.hpp"
#include "support/device.hpp"

namespace {

using namespace std::chrono_literals;

// The host and the simulator on one clock, which moves only when the host waits.
struct SessionBench {
    // Members are built in declaration order: time, host, device, transport, then session.
    // onClock() can use `time` while `device` is built, and the session gets a transport that
    // already exists.
    explicit SessionBench(sim::Options options = {}, refhost::RetryPolicy policy = {})
        : device(host.component, onClock(std::move(options))),
          session(host.session, transport, 0, policy, time.hostClock()) {}

    // The simulator runs on the same manual clock the host waits on, so a device's restart time
    // passes only as the session polls.
    sim::Options onClock(sim::Options options) {
        options.clock = time.clock();
        return options;
    }
    // Uses the first transaction number the codec lists for the command.
    int transactionOf(int command) { return session.codec().transactionNumbers(command).front(); }
    // Reads the host session's copy of a value, not the simulator's.
    refhost::Variant hostValue(const std::string& name) { return host.session.variable(name).value; }

    support::ManualClock time;
    support::LoadedDevice host;
    sim::Transmitter device;
    devicelink::SimulatorTransport transport{device, "sim"};
    refhost::DeviceSession session;
};

TEST(DeviceSession, IdentifiesTheDeviceAndReadsIntoTheHostSession) {
    SessionBench bench;
    // Before connect() the host has no device_id. After it, the host holds the value the simulator
    // reports.
    EXPECT_TRUE(bench.hostValue("device_id").isEmpty());
    bench.session.connect();
    EXPECT_TRUE(bench.session.isDescribedDevice());
    EXPECT_EQ(bench.session.identity().deviceId, 0x0A13EC);
    EXPECT_EQ(bench.hostValue("device_id"), bench.device.value("device_id"));

    // Command 13 is not issued by connect(). Its reply fills tag and descriptor in the host
    // session.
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
    refhost::RetryPolicy policy;
    // With each fault at 0.3 on every try, the budget is raised to 20 tries so that 30 rounds all
    // get through.
    policy.tries = 20;
    SessionBench bench(options, policy);
    for (int round = 0; round < 30; ++round) {
        // Resetting tag to "?" each round means a value left over from the previous round cannot
        // pass the check.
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
    // Each fault at probability 1 makes every try fail the same way, so the error shows the
    // default budget, which the messages give as 3 tries.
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
            // Reached only if connect() did not throw, which here is a failure.
            ADD_FAILURE() << c.what << ": connected";
        } catch (const refhost::DeviceError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            if (std::string(c.what) == "corrupted") {
                EXPECT_NE(std::string(error.what()).find("from sim address 0 to command 0"), std::string::npos);
            }
        }
        // No exchange succeeded, so nothing may have been stored on the host.
        EXPECT_TRUE(bench.hostValue("device_id").isEmpty()) << c.what << ": stored from a failed exchange";
    }
}

// A condition of the description reads manu_mode: the host holds no value yet, so the device gives it,
// in one read, and the variable's display format follows the device's mode (pH), not the description default.
TEST(DeviceSession, AConditionReadsAValueTheHostDoesNotHoldFromTheDevice) {
    // The host has not read manu_mode yet, and describing manu_pv_process_entry evaluates
    // conditions that need it. The session fetches it from the device, and the display format then
    // follows the device's mode.
    SessionBench bench;
    ASSERT_EQ(bench.device.value("manu_mode"), refhost::Variant(std::int32_t{0}));
    ASSERT_NE(bench.hostValue("manu_mode"), bench.device.value("manu_mode"));
    EXPECT_EQ(bench.host.session.variable("manu_mode").state, refhost::ValueState::unread);

    const auto described = bench.host.session.describeVariable("manu_pv_process_entry");
    EXPECT_EQ(dynamic_cast<const refhost::VariableType&>(*described->type).displayFormat, ".2f");
    EXPECT_EQ(bench.hostValue("manu_mode"), refhost::Variant(std::int32_t{0}));
    EXPECT_EQ(bench.host.session.variable("manu_mode").state, refhost::ValueState::current);
    // Command 0, the read that carries manu_mode and the one that carries the access code (the handling's lock).
    EXPECT_EQ(bench.session.counts().transactions, 3);
    // No faults were configured, so no try was repeated.
    EXPECT_EQ(bench.session.counts().retries, 0);
    EXPECT_GT(bench.session.counts().requestBytes, 0);
    EXPECT_GT(bench.session.counts().replyBytes, bench.session.counts().requestBytes);

    // Describing the same variable again sends nothing, because manu_mode is now current on the
    // host.
    static_cast<void>(bench.host.session.describeVariable("manu_pv_process_entry"));
    EXPECT_EQ(bench.session.counts().transactions, 3) << "a value read once is held";
}

// One read fetches every unread value it carries; an edit the host has not written stays the host's.
TEST(DeviceSession, AFetchKeepsTheHostsEditsAndHoldsTheRest) {
    SessionBench bench;
    auto& session = bench.host.session;
    // The edit is not written to the device, so the host keeps it in the edited state.
    session.variable("descriptor").edit(refhost::Variant("EDITED"));
    // Reading tag triggers command 13, whose reply also carries descriptor and date. Only the
    // unread values are taken from the reply, and the edited descriptor stays.
    static_cast<void>(session.value("tag"));
    EXPECT_EQ(bench.hostValue("tag"), refhost::Variant("PH-SIM"));
    EXPECT_EQ(bench.hostValue("descriptor"), refhost::Variant("EDITED"));
    EXPECT_EQ(session.variable("descriptor").state, refhost::ValueState::edited);
    EXPECT_EQ(session.variable("date").state, refhost::ValueState::current) << "command 13 carries the date too";
    EXPECT_EQ(session.variable("date").value, bench.device.value("date"));

    // Once the device took the edit, it is the device's value.
    session.variable("message").edit(refhost::Variant("SENT"));
    // Command 17 sends the edited message, and the host's state moves from edited to current.
    bench.session.exchange(17, bench.transactionOf(17));
    EXPECT_EQ(session.variable("message").state, refhost::ValueState::current);
    EXPECT_EQ(bench.device.value("message"), refhost::Variant("SENT"));
}

// Every try counts its request bytes and every reply its bytes; a lost reply is one retry more.
TEST(DeviceSession, CountsTransactionsRetriesAndBytes) {
    sim::Options options;
    options.faults.lostReplies = 0.5;
    refhost::RetryPolicy policy;
    policy.tries = 30;
    SessionBench bench(options, policy);
    // The noisy bench connects with a budget of 30 tries, so its connect() counts as one
    // transaction however many retries it took.
    bench.session.connect();
    const auto connected = bench.session.counts();
    EXPECT_EQ(connected.transactions, 1);

    // A fault-free bench measures the byte sizes of one command 13 exchange. The noisy bench's
    // rounds are compared with these sizes.
    SessionBench clean;
    clean.session.connect();
    const auto beforeOne = clean.session.counts();
    clean.session.exchange(13, clean.transactionOf(13));
    const auto requestSize = clean.session.counts().requestBytes - beforeOne.requestBytes;
    const auto replySize = clean.session.counts().replyBytes - beforeOne.replyBytes;
    const auto& tag = clean.session.codec().transaction(13, clean.transactionOf(13));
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
    EXPECT_GT(retries, 0);
    // Every retry resends the full request, but a lost reply adds no bytes. With 10 rounds and,
    // say, 4 retries, request bytes grow by 14 × requestSize while reply bytes grow by 10 ×
    // replySize.
    EXPECT_EQ(counts.requestBytes - connected.requestBytes, (rounds + retries) * requestSize);
    EXPECT_EQ(counts.replyBytes - connected.replyBytes, rounds * replySize);
}

// The simulator as a device of another make: its command 0 reply carries another manufacturer.
class ForeignDevice : public devicelink::Transport {
public:
    // The wrapper flips the low bit of the manufacturer in long addresses, outward on the request
    // and back on the reply. The simulator still sees its own address, while the session sees
    // another manufacturer's.
    ForeignDevice(devicelink::Transport& device, std::size_t manufacturerOffset)
        : device_(device), manufacturerOffset_(manufacturerOffset) {}
    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override {
        auto forwarded = request;
        // A short address gets a zero bit, so it passes unchanged.
        forwarded.address.manufacturerId ^= foreignBit(request.address);
        auto bytes = device_.exchange(forwarded, timeout);
        // A lost reply passes through untouched, so the session's retries still apply.
        if (!bytes) {
            return bytes;
        }
        auto reply = hart::decodeFrame(*bytes, hart::Medium::ip);
        reply.address.manufacturerId ^= foreignBit(reply.address);
        if (request.command == 0) {
            // Only command 0's reply data is changed, at the manufacturer's byte. at() throws if
            // the data is shorter than the offset.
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
    // The codec's field offsets and reply.data differ by hart::statusSize, which is subtracted so
    // the offset indexes the data ForeignDevice edits.
    const auto& identify = codec.transaction(0, codec.transactionNumbers(0).front());
    const auto manufacturer = std::find_if(identify.reply.fields.begin(), identify.reply.fields.end(),
                                           [](const auto& field) { return field.variable == "manufacturer_id"; });
    if (manufacturer == identify.reply.fields.end()) {
        // Without a manufacturer field the wrapper could not change the identity, so the test
        // stops here.
        throw std::logic_error("command 0 carries no manufacturer_id");
    }
    return manufacturer->offset - hart::statusSize;
}

TEST(DeviceSession, AForeignDeviceGetsUniversalCommandsOnly) {
    SessionBench bench;
    ForeignDevice foreign(bench.transport, manufacturerOffset(bench.session.codec()));
    refhost::DeviceSession session(bench.host.session, foreign, 0, {}, bench.time.hostClock());
    session.connect();
    // Identification succeeds but the device is not taken as the described one, so its
    // manufacturer_id is not stored.
    EXPECT_FALSE(session.isDescribedDevice());
    EXPECT_TRUE(bench.hostValue("manufacturer_id").isEmpty());
    // Command 13 still goes through and fills tag.
    session.exchange(13, bench.transactionOf(13));
    EXPECT_EQ(bench.hostValue("tag"), refhost::Variant("PH-SIM"));
    // The tag's handling reads the access code, which only a device-specific read carries: it stays the host's.
    EXPECT_NO_THROW(static_cast<void>(bench.host.session.describeVariable("tag")));

    // The search starts at 128 and takes the first command number the codec has transactions for.
    // It assumes such a command exists.
    int deviceSpecific = 128;
    while (session.codec().transactionNumbers(deviceSpecific).empty()) {
        ++deviceSpecific;
    }
    try {
        // The session must refuse the command before sending it, naming the foreign identity, the
        // expected one and the command.
        session.exchange(deviceSpecific, bench.transactionOf(deviceSpecific));
        ADD_FAILURE() << "a device-specific command went to a foreign device";
    } catch (const refhost::DeviceError& error) {
        const std::string message = error.what();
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
    refhost::DeviceSession session(bench.host.session, foreign, 0, {}, bench.time.hostClock());
    try {
        // The ConnectedDevice constructor itself throws for a foreign device. The message callback
        // fails the test if it is ever called.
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

// The simulator behind a device that first answers each request with one response code and no data:
// busy (32), or a delayed response initiated (33) or still running (34).
class HesitantDevice : public devicelink::Transport {
public:
    // Each of the first `times` replies that arrive is changed to carry `responseCode` with its
    // data removed. The simulator has still handled every request.
    HesitantDevice(devicelink::Transport& device, std::uint8_t responseCode, int times)
        : device_(device), responseCode_(responseCode), times_(times) {}
    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override {
        auto bytes = device_.exchange(request, timeout);
        // A lost reply is passed on without counting toward `times`.
        if (!bytes || answered_ >= times_) {
            return bytes;
        }
        ++answered_;
        auto reply = hart::decodeFrame(*bytes, hart::Medium::ip);
        reply.responseCode = responseCode_;
        reply.data.clear();
        return hart::encodeFrame(reply);
    }
    [[nodiscard]] std::string name() const override { return "hesitant"; }

private:
    devicelink::Transport& device_;
    std::uint8_t responseCode_;
    int times_;
    int answered_ = 0;
};

// Each such answer is waited out on the host's clock, busyWait at a time, and the request sent again;
// beyond busyRepeats the exchange fails naming the answer. No test time passes.
TEST(DeviceSession, WaitsOutBusyAndDelayedResponsesOnItsClock) {
    struct Case {
        std::uint8_t responseCode;
        int times;
        std::string failure;  // empty: the value comes
    };
    // Up to 20 such answers are waited out, whatever the code. At 21 they exceed the repeat limit
    // that the message names as 20.
    const std::vector<Case> cases{
        {32, 1, ""},
        {33, 3, ""},
        {34, 20, ""},
        {32, 21, "hesitant address 0, command 0 (transaction 0): the device stayed busy (busy) after 20 repeats"},
        {34, 21, "hesitant address 0, command 0 (transaction 0): the device stayed busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("response code " + std::to_string(c.responseCode) + ", " + std::to_string(c.times) + " times");
        SessionBench bench;
        HesitantDevice hesitant(bench.transport, c.responseCode, c.times);
        refhost::RetryPolicy policy;
        policy.busyWait = 250ms;
        refhost::DeviceSession session(bench.host.session, hesitant, 0, policy, bench.time.hostClock());
        try {
            session.connect();
            EXPECT_TRUE(c.failure.empty()) << "connected";
            EXPECT_EQ(bench.hostValue("device_id"), bench.device.value("device_id"));
            // Success means exactly one 250 ms wait and one retry per hesitant answer. For
            // example, code 33 answered three times gives three waits and three retries.
            EXPECT_EQ(bench.time.waits, std::vector(static_cast<std::size_t>(c.times), 250ms));
            EXPECT_EQ(session.counts().retries, c.times);
        } catch (const refhost::DeviceError& error) {
            // The failure text is compared as a prefix of the error message.
            EXPECT_EQ(std::string(error.what()).substr(0, c.failure.size()), c.failure);
            // A failed exchange waits busyRepeats times before giving up.
            EXPECT_EQ(bench.time.waits, std::vector(static_cast<std::size_t>(policy.busyRepeats), 250ms));
        }
    }
}

// A device that falls silent after a write it took is polled with command 0, restartPoll apart on the
// host's clock, until it answers (the request then goes again) or restartWait has passed.
TEST(DeviceSession, WaitsForADeviceThatRestartsAfterAWrite) {
    struct Case {
        std::chrono::milliseconds restartWait;
        bool comesBack;
    };
    for (const auto& c : std::vector<Case>{{15000ms, true}, {2000ms, false}}) {
        SCOPED_TRACE("restartWait " + std::to_string(c.restartWait.count()) + " ms");
        sim::Options options;
        // openLock and restartTime set up a simulator that, by the test's own note, restarts after
        // the write below and stays silent for 3000 ms.
        options.openLock = true;
        options.restartTime = 3000ms;
        refhost::RetryPolicy policy;
        policy.restartWait = c.restartWait;
        policy.restartPoll = 250ms;
        SessionBench bench(options, policy);
        bench.host.session.setValue("manu_mode", std::int32_t{1});
        ASSERT_EQ(bench.session.exchange(145, 258).responseCode, 0);  // a new mode: the device restarts
        // Time on the manual clock moves only through the session's polls, so the time elapsed
        // since the write shows how long it polled.
        const auto wroteAt = bench.time.now;
        try {
            const auto reading = bench.session.exchange(144, 258);
            EXPECT_TRUE(c.comesBack);
            EXPECT_TRUE(reading.carriesData);
            EXPECT_GE(bench.time.now - wroteAt, options.restartTime);
            // Polling every 250 ms, the device that returns after 3000 ms is reached at the first
            // poll from 3000 ms on, that is within 250 ms of its return.
            EXPECT_LT(bench.time.now - wroteAt, options.restartTime + policy.restartPoll);
        } catch (const refhost::NoAnswer& error) {
            EXPECT_FALSE(c.comesBack) << error.what();
            EXPECT_EQ(std::string(error.what()),
                      "no answer from sim address 0 to command 144 (transaction 258) "
                      "after 3 tries");
            // With only 2000 ms allowed, the session gives up at the first poll at or past 2000 ms
            // and throws NoAnswer.
            EXPECT_GE(bench.time.now - wroteAt, c.restartWait);
            EXPECT_LT(bench.time.now - wroteAt, c.restartWait + policy.restartPoll);
        }
        EXPECT_FALSE(bench.time.waits.empty());
        // Every wait recorded is a restart poll, so no other kind of wait happened.
        for (const auto& wait : bench.time.waits) {
            EXPECT_EQ(wait, policy.restartPoll);
        }
    }
}

// The fewest reads for a set of names, against every cover of the names by the plain reads' gains
// (a search over the subsets of the names), on many random sets.
TEST(DeviceSession, PlansTheFewestReadsForAnySetOfNames) {
    SessionBench bench;
    bench.session.connect();
    std::vector<std::set<std::string>> carried;
    // For each plain read the session offers, the set of variables it carries is collected.
    for (const auto* read : bench.session.plainReads()) {
        carried.push_back(refhost::carriedVariables(*read));
    }
    std::vector<std::string> readable;
    // The names a plain read carries several of make the covers interesting: half of each set comes from them.
    std::vector<std::string> shared;
    for (const auto& names : carried) {
        for (const auto& name : names) {
            if (std::find(readable.begin(), readable.end(), name) == readable.end()) {
                readable.push_back(name);
            }
            // `shared` holds the names carried by reads that carry more than one name. These are
            // the names for which a good plan has to combine reads.
            if (names.size() > 1 && std::find(shared.begin(), shared.end(), name) == shared.end()) {
                shared.push_back(name);
            }
        }
    }
    ASSERT_GT(shared.size(), 10U);
    // A fixed seed makes the 1500 random sets the same on every run.
    std::mt19937 random(29);
    constexpr std::size_t mostNames = 12;
    for (int round = 0; round < 1500; ++round) {
        std::set<std::string> names;
        const auto size = std::uniform_int_distribution<std::size_t>(1, mostNames)(random);
        while (names.size() < size) {
            // Draws alternate between shared names, when the set so far has an even size, and any
            // readable name. Duplicates are absorbed by the set, so the loop draws until the size
            // is reached.
            const auto& from = names.size() % 2 == 0 ? shared : readable;
            names.insert(from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)]);
        }
        const std::vector<std::string> ordered(names.begin(), names.end());
        // Each name is one bit of a mask. At most 12 names keep `full`, at most 4095, well inside
        // 32 bits.
        const auto full = (1U << ordered.size()) - 1;
        std::vector<std::uint32_t> gains;
        for (const auto& carriedNames : carried) {
            std::uint32_t gain = 0;
            for (std::size_t i = 0; i < ordered.size(); ++i) {
                // A read's gain is the mask of the chosen names it carries. Reads that carry none
                // of them are dropped.
                gain |= carriedNames.contains(ordered[i]) ? 1U << i : 0U;
            }
            if (gain != 0) {
                gains.push_back(gain);
            }
        }
        // fewest[covered]: the fewest reads that carry the names of `covered`.
        std::vector<std::size_t> fewest(full + 1, mostNames + 1);
        fewest[0] = 0;
        // `covered & ~gain` is smaller than `covered` whenever the two share a bit, so ascending
        // order computes it first. For example, with names {a, b, c} and gains 0b011 and 0b100,
        // fewest[0b111] = fewest[0b100] + 1 = 2.
        for (std::uint32_t covered = 1; covered <= full; ++covered) {
            for (const auto gain : gains) {
                if ((gain & covered) != 0) {
                    fewest[covered] = std::min(fewest[covered], fewest[covered & ~gain] + 1);
                }
            }
        }
        const auto plan = bench.session.readPlan(names);
        std::set<std::string> planned;
        for (const auto* read : plan) {
            planned.merge(refhost::carriedVariables(*read));
        }
        // The plan must carry every requested name, and use exactly as many reads as the
        // exhaustive search found.
        ASSERT_TRUE(std::includes(planned.begin(), planned.end(), names.begin(), names.end()))
            << testing::PrintToString(names);
        ASSERT_EQ(plan.size(), fewest[full]) << testing::PrintToString(names);
    }
}

}  // namespace
