/*
 * Tests writeValues against the simulated unit. It covers checking every value against the
 * description before anything is sent, the lock messages, refusals and silence part way through,
 * sending variables of one transaction together, read-back by refresh relations, and waiting out a
 * restart. WatchedDevice sits between the session and the simulator transport: it notes every
 * request's command and, for the one command chosen, answers with an error-only reply or with
 * nothing. WriteBench builds the host, simulator, transport, WatchedDevice and session in
 * declaration order, so link wraps transport and the session talks through link. The tests tell
 * what went out by counting commands 145, 18 and 17 with sent().
 */
#include "config/write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "access/access_codes.hpp"
#include "device/connected_device.hpp"
#include "refhost/bad_input.hpp"
#include "sim/simulator_transport.hpp"
#include "support/device.hpp"
#include "support/dialog.hpp"

namespace {

using namespace std::chrono_literals;

// The simulator on the link, with every request's command noted; a command
// may be refused with a response code of our choosing (an error-only reply), or go unanswered.
class WatchedDevice : public devicelink::Transport {
public:
    // Keeps only a reference, so the wrapped transport must outlive this object; WriteBench
    // declares it earlier.
    explicit WatchedDevice(devicelink::Transport& device) : device_(device) {}
    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override {
        // Noted before any decision, so silenced and refused requests count in sent() too.
        commands.push_back(request.command);
        if (request.command == silentCommand) {
            // No bytes at all, so the session sees a reply that never came.
            return std::nullopt;
        }
        if (request.command == refusedCommand) {
            // Copying the request keeps its address and command. It becomes a reply with the
            // chosen code, status 0 and no data.
            auto reply = request;
            reply.type = hart::FrameType::reply;
            reply.responseCode = refusal;
            reply.deviceStatus = 0;
            reply.data.clear();
            return hart::encodeFrame(reply);
        }
        return device_.exchange(request, timeout);
    }
    [[nodiscard]] std::string name() const override { return "watched"; }
    [[nodiscard]] long sent(int command) const { return std::count(commands.begin(), commands.end(), command); }

    std::vector<int> commands;
    // -1 matches no command, so by default every request reaches the simulator.
    int refusedCommand = -1;
    int silentCommand = -1;
    // Sent as the response code when refusedCommand matches.
    std::uint8_t refusal = 0;

private:
    devicelink::Transport& device_;
};

// Writes need no dialog and no method that talks to the device here: the
// edit methods of these variables assign values or do nothing.
struct WriteBench {
    // Options go straight to the simulator; the clock and restart tests pass their own.
    explicit WriteBench(sim::Options options = {}) : device(host.component, std::move(options)) {}

    refhost::WriteOutcome write(const std::vector<refhost::WriteValue>& values) {
        return refhost::writeValues(session, methods, dialog, values);
    }
    [[nodiscard]] refhost::Variant deviceValue(const std::string& name) const { return device.value(name); }

    support::LoadedDevice host;
    sim::Transmitter device;
    devicelink::SimulatorTransport transport{device, "sim"};
    WatchedDevice link{transport};
    // Address 0 with the default retry policy; tests that need other waits build their own session
    // over link.
    refhost::DeviceSession session{host.session, link, 0};
    support::AnsweringDialog dialog;
    refhost::NoDevice methods;
};

// Returns the BadInput message, or a fixed text when the write throws nothing. Any other exception
// passes through to the test.
std::string refusalOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const refhost::BadInput& error) {
        return error.what();
    }
    return "(nothing refused)";
}

TEST(Write, AnEnumerationByNumberOrByEntryText) {
    WriteBench bench;
    // The device starts at 1, so a write to 0 is a real change.
    ASSERT_EQ(bench.deviceValue("manu_connect_type"), refhost::Variant(std::int32_t{1}));
    // The entry text is mapped to its number; the outcome then records one change, from 1 to 0,
    // sent in one transaction of command 145.
    const auto outcome = bench.write({{"manu_connect_type", std::string("Symmetrical")}});
    EXPECT_EQ(bench.deviceValue("manu_connect_type"), refhost::Variant(std::int32_t{0}));
    ASSERT_EQ(outcome.changed.size(), 1U);
    EXPECT_EQ(outcome.changed[0].name, "manu_connect_type");
    EXPECT_EQ(outcome.changed[0].before, refhost::Variant(std::int32_t{1}));
    EXPECT_EQ(outcome.changed[0].after, refhost::Variant(std::int32_t{0}));
    ASSERT_EQ(outcome.transactions.size(), 1U);
    EXPECT_EQ(outcome.transactions[0].first, 145);

    // A digit string is taken as the entry's number.
    bench.write({{"manu_connect_type", std::string("1")}});
    EXPECT_EQ(bench.deviceValue("manu_connect_type"), refhost::Variant(std::int32_t{1}));
}

// Each value is checked against the description under the device's values, and one bad value sends nothing.
TEST(Write, RefusesWhatTheDescriptionDoesNotAllowBeforeSendingAnything) {
    struct Case {
        std::vector<refhost::WriteValue> values;
        std::string message;
    };
    const std::vector<Case> cases{
        // pH mode (the device's, not the description default's): the offset goes from -2 to 2.
        {{{"manu_pv_offset", std::string("5")}}, "value of manu_pv_offset must be from -2.00 to 2.00, not 5.0"},
        {{{"manu_connect_type", std::string("7")}},
         "value of manu_connect_type must be one of 0 (Symmetrical), 1 (Unsymmetrical), not 7"},
        {{{"manu_connect_type", std::string("0")}, {"manu_pv_offset", std::string("-3.5")}},
         "value of manu_pv_offset must be from -2.00 to 2.00, not -3.5"},
        {{{"device_id", std::string("1")}}, "device_id is read-only"},
        {{{"tag", std::string("TOO-LONG-TAG")}}, "value of tag must be a text of at most 8 characters"},
        {{{"tag", std::string("A")}, {"tag", std::string("B")}}, "tag is given twice"},
        // Characters the wire code cannot carry are found before the first byte, wherever the value stands.
        {{{"tag", std::string("TANK~7")}},
         "value of tag cannot be sent: character '~' cannot be carried in PACKED_ASCII"},
        {{{"tag", std::string("FIRST")}, {"message", std::string("bad~")}},
         "value of message cannot be sent: character '~' cannot be carried in PACKED_ASCII"},
        {{{"descriptor", std::string("A\0B", 3)}},
         "value of descriptor cannot be sent: character byte 0x00 cannot be carried in PACKED_ASCII"},
        {{{"manu_connect_type", std::string("0")}, {"tag", std::string("\x1B[2J")}},
         "value of tag cannot be sent: character byte 0x1B cannot be carried in PACKED_ASCII"},
    };
    // A fresh bench per case means no earlier case's writes or counts carry over.
    for (const auto& c : cases) {
        WriteBench bench;
        const auto before = bench.deviceValue("manu_connect_type");
        const auto message = refusalOf([&] { bench.write(c.values); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find("nothing was written"), std::string::npos) << message;
        // None of the write commands 145, 18 or 17 may go out, even where a valid value comes
        // before the bad one.
        EXPECT_EQ(bench.link.sent(145), 0) << message;
        EXPECT_EQ(bench.link.sent(18), 0) << message;
        EXPECT_EQ(bench.link.sent(17), 0) << message;
        // A valid change to manu_connect_type placed before a bad value must not land either.
        EXPECT_EQ(bench.deviceValue("manu_connect_type"), before);
    }
}

// A closed configuration opens with the access code; a device locked at the device opens only there.
TEST(Write, ALockedVariableSaysHowToUnlock) {
    struct Case {
        std::int32_t code;
        std::string message;
    };
    const std::vector<Case> cases{
        {0,
         "manu_connect_type is locked by the device's access code: unlock the device by running meth_access_device on "
         "it (`ddhost run meth_access_device --device URL`), which asks for the code, then write again"},
        {core::accessCodes().lock,
         "manu_connect_type is locked: the device is locked at the device itself, and only there can it be opened"},
    };
    for (const auto& c : cases) {
        WriteBench bench;
        // The code is set in the host, then command 145, transaction 393, carries it to the
        // device.
        bench.host.session.variable("manu_alarm_enable_code").edit(c.code);
        bench.session.exchange(145, 393);
        ASSERT_EQ(bench.deviceValue("manu_alarm_enable_code"), refhost::Variant(c.code));

        // A fresh session starts with no access state learnt by bench.session.
        refhost::DeviceSession fresh(bench.host.session, bench.link, 0);
        const auto message = refusalOf([&] {
            refhost::writeValues(fresh, bench.methods, bench.dialog, {{"manu_connect_type", std::string("0")}});
        });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // Neither the lock code nor the unlock code may be shown in the message.
        EXPECT_EQ(message.find(std::to_string(core::accessCodes().lock)), std::string::npos) << message;
        EXPECT_EQ(message.find(std::to_string(core::accessCodes().unlock)), std::string::npos) << message;
        // The locked write must leave the device's starting value of 1.
        EXPECT_EQ(bench.deviceValue("manu_connect_type"), refhost::Variant(std::int32_t{1}));
    }
}

TEST(Write, ADeviceRefusalShowsTheResponseCodesTextFromTheCommandsList) {
    WriteBench bench;
    // The refusal uses a real code from command 18's list, so the message can be checked against
    // that list's text.
    const auto& transaction =
        bench.session.codec().transaction(18, bench.session.codec().transactionNumbers(18).front());
    const auto code = std::find_if(
        transaction.responseCodes->codes.begin(), transaction.responseCodes->codes.end(),
        [](const auto& entry) { return entry.responseClass == hart::ResponseClass::error && entry.code < 32; });
    ASSERT_NE(code, transaction.responseCodes->codes.end());
    bench.link.refusedCommand = 18;
    bench.link.refusal = code->code;
    try {
        bench.write({{"tag", std::string("NEWTAG")}});
        ADD_FAILURE() << "a refused write went through";
    } catch (const refhost::WriteRefused& error) {
        // The message names the transport, the address, the command with its transaction number,
        // the variable, and the code's text from the list.
        EXPECT_EQ(std::string(error.what()), "watched address 0 refused command 18 (transaction " +
                                                 std::to_string(transaction.number) +
                                                 ") writing tag: " + std::string(code->text));
    }
}

// A refusal part way stops the writes, and the exception says what the device took and what it did not get.
TEST(Write, ARefusalPartWayReportsWhatWasWrittenAndWhatWasNot) {
    WriteBench bench;
    // Only command 17 is refused, so tag's command 18 goes through first.
    const auto& refusing = bench.session.codec().transaction(17, bench.session.codec().transactionNumbers(17).front());
    const auto code = std::find_if(
        refusing.responseCodes->codes.begin(), refusing.responseCodes->codes.end(),
        [](const auto& entry) { return entry.responseClass == hart::ResponseClass::error && entry.code < 32; });
    ASSERT_NE(code, refusing.responseCodes->codes.end());
    bench.link.refusedCommand = 17;
    bench.link.refusal = code->code;
    try {
        bench.write({{"tag", std::string("FIRST")},
                     {"message", std::string("SECOND")},
                     {"manu_connect_type", std::string("0")}});
        ADD_FAILURE() << "a refused write went through";
    } catch (const refhost::WriteRefused& error) {
        // Only tag is written; the refused message and the never-sent manu_connect_type are each
        // given their reason.
        EXPECT_EQ(error.partial().written, std::vector<std::string>{"tag"});
        const std::vector<std::pair<std::string, std::string>> notWritten{
            {"message", "refused: " + std::string(code->text)},
            {"manu_connect_type", "not sent: the device refused the write before it"}};
        EXPECT_EQ(error.partial().notWritten, notWritten);
        ASSERT_EQ(error.partial().transactions.size(), 1U);
        // Only the transaction that succeeded is listed.
        EXPECT_EQ(error.partial().transactions[0].first, 18);
    }
    EXPECT_EQ(bench.deviceValue("tag"), refhost::Variant("FIRST"));
    // No 145 went out, so writing stops at the first refusal.
    EXPECT_EQ(bench.link.sent(145), 0) << "a write went out after the refusal";
    EXPECT_EQ(bench.deviceValue("manu_connect_type"), refhost::Variant(std::int32_t{1}));
}

// A device that stops answering part way: what went before is written; what got no reply may or may not be.
TEST(Write, ASilentDevicePartWayReportsWhatWasWrittenAndWhatWasNot) {
    WriteBench bench;
    bench.link.silentCommand = 17;
    refhost::RetryPolicy policy;
    // With zero waits, the session gives up on the silent command at once, without sleeping.
    policy.restartWait = 0ms;
    policy.restartPoll = 0ms;
    refhost::DeviceSession session(bench.host.session, bench.link, 0, policy);
    try {
        refhost::writeValues(session, bench.methods, bench.dialog,
                             {{"tag", std::string("FIRST")}, {"message", std::string("SECOND")}});
        ADD_FAILURE() << "a write without a reply went through";
    } catch (const refhost::WriteStopped& error) {
        EXPECT_EQ(error.partial().written, std::vector<std::string>{"tag"});
        ASSERT_EQ(error.partial().notWritten.size(), 1U);
        EXPECT_EQ(error.partial().notWritten[0].first, "message");
        // rfind at position 0 checks only that the reason starts with this prefix; what follows it
        // is free.
        EXPECT_EQ(error.partial().notWritten[0].second.rfind("not known whether written: ", 0), 0U)
            << error.partial().notWritten[0].second;
    }
    EXPECT_EQ(bench.deviceValue("tag"), refhost::Variant("FIRST"));
}

// tag, descriptor and date travel in one command 18: one write, not three.
TEST(Write, VariablesOfOneTransactionGoTogether) {
    WriteBench bench;
    // The three values travel in one command 18 transaction, and each is counted as a change.
    const auto outcome = bench.write(
        {{"tag", std::string("T1")}, {"descriptor", std::string("D1")}, {"date", std::string("2024-05-06")}});
    EXPECT_EQ(bench.link.sent(18), 1);
    ASSERT_EQ(outcome.transactions.size(), 1U);
    EXPECT_EQ(outcome.transactions[0].first, 18);
    EXPECT_EQ(bench.deviceValue("tag"), refhost::Variant("T1"));
    EXPECT_EQ(bench.deviceValue("descriptor"), refhost::Variant("D1"));
    EXPECT_EQ(bench.deviceValue("date"), refhost::Variant("2024-05-06"));
    EXPECT_EQ(outcome.changed.size(), 3U);
}

// Writing the offset reads back what its refresh relation names: the process entry, from the device.
TEST(Write, ReadsBackWhatTheRelationsName) {
    WriteBench bench;
    bench.write({{"manu_pv_offset", std::string("0.5")}});
    // The offset lands on the device as a float.
    EXPECT_EQ(bench.deviceValue("manu_pv_offset"), refhost::Variant(0.5F));
    // The process entry is named by the offset's refresh relation, so the write reads it back and
    // marks it current.
    const auto& related = bench.host.session.variable("manu_pv_process_entry");
    EXPECT_EQ(related.state, refhost::ValueState::current);
    EXPECT_EQ(related.value, bench.deviceValue("manu_pv_process_entry"));
    const auto written = std::find(bench.link.commands.begin(), bench.link.commands.end(), 145);
    ASSERT_NE(written, bench.link.commands.end());
    // At least one command 144 must follow the first 145, proving the read-back came after the
    // write.
    EXPECT_NE(std::find(written + 1, bench.link.commands.end(), 144), bench.link.commands.end())
        << "nothing was read after the write";
}

// A new operating mode restarts the device: silent for a while, then a cold start. The write waits for it
// (command 0 until it answers) before its read-back, within a bound.
TEST(Write, WaitsForADeviceThatRestartsAfterTheWrite) {
    struct Case {
        std::chrono::milliseconds restartWait;
        bool comesBack;
    };
    // With a 10000 ms bound the wait outlasts the 2000 ms restart; with a 0 ms bound it gives up.
    for (const auto& c : std::vector<Case>{{10000ms, true}, {0ms, false}}) {
        sim::Options options;
        options.restartTime = 2000ms;
        auto now = std::make_shared<std::chrono::milliseconds>(0);
        // The shared counter lives on in the copy of the lambda that options holds, and each look
        // at the clock moves it 50 ms.
        options.clock = [now] { return *now += 50ms; };  // time moves on at every look: no test sleeps
        WriteBench bench(options);
        refhost::RetryPolicy policy;
        policy.restartWait = c.restartWait;
        policy.restartPoll = 0ms;
        refhost::DeviceSession session(bench.host.session, bench.link, 0, policy);
        std::vector<std::string> notices;
        // Notices from the connected device are collected to check whether anything was reported.
        refhost::ConnectedDevice methods(session, [&](const std::string& notice) { notices.push_back(notice); });
        try {
            const auto outcome =
                refhost::writeValues(session, methods, bench.dialog, {{"manu_mode", std::string("1")}});
            EXPECT_TRUE(c.comesBack);
            EXPECT_EQ(outcome.written, std::vector<std::string>{"manu_mode"});
            EXPECT_TRUE(notices.empty()) << notices.front();
            // More than two command 0 polls show that the write waited for the device to answer
            // again.
            EXPECT_GT(bench.link.sent(0), 2) << "no waiting for the restart";
            EXPECT_EQ(bench.host.session.variable("manu_mode").value, refhost::Variant(std::int32_t{1}));
        } catch (const refhost::DeviceError& error) {
            EXPECT_FALSE(c.comesBack) << error.what();
            EXPECT_FALSE(notices.empty());
            // The second command 0 is the one poll allowed before the 0 ms bound stops the wait.
            EXPECT_EQ(bench.link.sent(0), 2) << "one poll, then the bound";
        }
        // Either way the device took the new mode; only the read-back differs.
        EXPECT_EQ(bench.deviceValue("manu_mode"), refhost::Variant(std::int32_t{1}));
    }
}

}  // namespace
