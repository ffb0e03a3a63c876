/*
 * Checks the configuration upload against a simulated unit. For each listed configuration, the
 * upload must return exactly the values that the component's configuration menu shows as valid
 * under the device's own values, and each must equal the device's value. Secrets appear only in
 * notRead, with their reason. UploadBench ties together a scratch state file, a loaded host
 * component, the simulator, its transport and a DeviceSession; its members are built in
 * declaration order, so the files and the host exist before the device and the session use them.
 * exhaustiveMinimum brute-forces the least transaction count the command set allows, so the
 * upload's plan can be compared with it.
 */
#include "config/upload.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "access/access_codes.hpp"
#include "sim/simulator_transport.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"

namespace {

using namespace std::chrono_literals;

// A simulated unit started from a configuration (values over its defaults) and a host session uploading from it.
struct UploadBench {
    // The device starts from options that point it at a state file holding the configuration. The
    // session talks to address 0 with a retry policy that never waits on busy answers, so even
    // faulted runs do not sleep.
    explicit UploadBench(const nlohmann::json& configuration = nlohmann::json::object(), sim::Faults faults = {},
                         int tries = 3)
        : device(host.component, options(configuration, faults)), session(host.session, transport, 0, policy(tries)) {}

    // Reads the member files, so it relies on files being declared, and thus built, before device.
    sim::Options options(const nlohmann::json& configuration, sim::Faults faults) const {
        sim::Options options;
        options.frozen = true;
        options.faults = faults;
        // The configuration is wrapped under "values" beside format 1; each bench writes its own
        // state.json in its own scratch directory, so benches never share state.
        options.stateFile = files.write("state.json", nlohmann::json{{"format", 1}, {"values", configuration}}.dump());
        return options;
    }
    // tries sets the retry budget that the fault tests raise to 30 or leave at the default 3.
    static refhost::RetryPolicy policy(int tries) {
        refhost::RetryPolicy policy;
        policy.busyWait = 0ms;
        policy.tries = tries;
        return policy;
    }
    // Runs the upload against the bench's host, so the values it reads land in host.session, where
    // the tests compare them with the device.
    refhost::UploadResult upload() { return refhost::upload(host.component, host.session, session); }

    // Declared first because options() writes the state file here while device is being built.
    support::ScratchDirectory files;
    support::LoadedDevice host;
    sim::Transmitter device;
    // Wraps device, so it must come after it; session in turn wraps this transport.
    devicelink::SimulatorTransport transport{device, "sim"};
    refhost::DeviceSession session;
};

// name labels the SCOPED_TRACE; values override the simulator's defaults, and an empty object
// keeps them all.
struct Configuration {
    const char* name;
    nlohmann::json values;
};

// The simulator's default and the configurations whose conditions change what the configuration holds.
const std::vector<Configuration>& configurations() {
    // The function-local static is built once, on the first call. Each entry sets selectors whose
    // values change which variables the configuration holds valid.
    static const std::vector<Configuration> all{
        {"default (pH, current input on, relay 1 a limit contact)", nlohmann::json::object()},
        {"redox in mV", {{"manu_mode", 1}}},
        {"redox in percent", {{"manu_mode", 2}}},
        {"current input off", {{"current_input_enabled", 0}}},
        {"relay: limit contact on temperature", {{"manu_relay_function", 2}}},
        {"relay: PID, pulse frequency", {{"manu_relay_function", 3}, {"manu_relay_PID_mode", 1}}},
        {"relay: timer", {{"manu_relay_function", 4}}},
        {"relay 3: cleaning",
         {{"manu_relay_select_relay", 2}, {"manu_cleaning_function_enabled", 1}, {"manu_relay_function", 5}}},
        {"relay 1: neutralisation", {{"manu_s_version_enabled", 1}, {"manu_relay_function", 5}}},
        {"no relays, table output",
         {{"manu_relay_number", 0}, {"manu_s_version_enabled", 1}, {"manu_output_select_type", 2}}},
    };
    return all;
}

// Keeps the reply fields that carry device data: constants, info fields, and the response code and
// device status that every reply has are left out. The set collapses a variable that appears
// twice.
std::set<std::string> carriedData(const refhost::DescribedTransaction& transaction) {
    std::set<std::string> names;
    for (const auto& field : transaction.reply.fields) {
        if (!field.isConstant && !field.info && field.variable != "response_code" &&
            field.variable != "device_status") {
            names.insert(field.variable);
        }
    }
    return names;
}

// The probe is a fresh scratch variable for ComputeVarValidity; any result other than host::False
// counts as valid.
bool validOnDevice(support::LoadedDevice& view, const std::string& name) {
    host::Ref<host::IDDVariable> probe = view.session.model.objects().newVariable();
    return view.dataModel().ComputeVarValidity(view.session.kernel, view.session.model, name, probe) != host::False;
}

// The menu's variables as the component lists them under the device's values, valid ones only.
std::set<std::string> configurationOnDevice(UploadBench& bench) {
    // A fresh LoadedDevice derives the expectation, so nothing the upload wrote into the bench's
    // host can leak into it. Every variable takes the device's value before validity is judged.
    support::LoadedDevice view;
    for (const auto& item : view.session.model.items().inOrder()) {
        if (item->VariableView()) {
            view.session.setValue(item->ItemRef()->Name(), bench.device.value(item->ItemRef()->Name()));
        }
    }
    host::Ref<host::IDDMenu> menu = view.session.model.objects().newMenu();
    // The menu's items are judged under the copied values. The casts below take the computed menu
    // to be a refhost::Menu whose items are a MenuItemList of MenuItem entries.
    view.dataModel().ComputeMenuAttrs(view.session.kernel, view.session.model, refhost::configurationMenu, menu);
    std::set<std::string> names;
    for (const auto& entry :
         std::static_pointer_cast<refhost::MenuItemList>(dynamic_cast<const refhost::Menu&>(*menu).menuItems)
             ->entries) {
        const auto& name = static_cast<const refhost::MenuItem&>(*entry).itemRef->Name();
        // Items not valid under the device's values are left out, since the upload must not read
        // them.
        if (validOnDevice(view, name)) {
            names.insert(name);
        }
    }
    return names;
}

// The least number of transactions that read `needed`: every subset of the reads that carry several
// needed values, each needed value they leave out read by a transaction of its own.
long exhaustiveMinimum(const refhost::CommandCodec& codec, const std::set<std::string>& needed) {
    // A read carrying fewer than two needed values can never beat one read per value, so only
    // reads carrying several enter the search. Example: needed {a,b,c} with reads carrying {a,b}
    // and {b,c}: the empty subset costs 3, either read alone costs 1+1, and both cost 2, so the
    // minimum is 2.
    std::vector<std::set<std::string>> several;
    for (const auto* read : refhost::plainReadsOf(codec, false)) {
        std::set<std::string> gain;
        for (const auto& name : carriedData(*read)) {
            if (needed.contains(name)) {
                gain.insert(name);
            }
        }
        if (gain.size() > 1) {
            several.push_back(gain);
        }
    }
    // The search visits 2^n subsets; below 24 it stays fast, and the shift 1U << n stays inside 32
    // bits.
    EXPECT_LT(several.size(), 24U) << "too many reads with several values to try every subset";
    // Starts at the empty subset's count: one transaction per needed value.
    long best = static_cast<long>(needed.size());
    for (std::uint32_t subset = 0; subset < (1U << several.size()); ++subset) {
        std::set<std::string> covered;
        long count = 0;
        for (std::size_t read = 0; read < several.size(); ++read) {
            if ((subset >> read) & 1U) {
                covered.insert(several[read].begin(), several[read].end());
                ++count;
            }
        }
        // Every needed value the chosen reads leave out is counted as one transaction of its own.
        for (const auto& name : needed) {
            count += covered.contains(name) ? 0 : 1;
        }
        best = std::min(best, count);
    }
    return best;
}

TEST(Upload, ReadsExactlyTheValidConfiguration) {
    for (const auto& configuration : configurations()) {
        SCOPED_TRACE(configuration.name);
        UploadBench bench(configuration.values);
        const auto result = bench.upload();
        const auto expected = configurationOnDevice(bench);

        std::set<std::string> uploaded;
        for (const auto& name : result.values) {
            // Access codes must never be uploaded; they may only appear in notRead.
            EXPECT_FALSE(core::isSecret(name)) << name << " is a secret";
            EXPECT_TRUE(uploaded.insert(name).second) << name << " listed twice";
            // The host's copy must equal the device's value, which shows the upload stored what it
            // read.
            EXPECT_EQ(bench.host.session.variable(name).value, bench.device.value(name)) << name;
        }
        // The values read and those named as not read together must match the valid configuration
        // exactly, neither more nor fewer.
        std::set<std::string> accounted = uploaded;
        accounted.insert(result.notRead.begin(), result.notRead.end());
        for (const auto& name : result.notRead) {
            EXPECT_EQ(result.whyNotRead.count(name), 1U) << name << " without a reason";
            // The fixed reason is given to exactly the secret names, and to no other.
            EXPECT_EQ(core::isSecret(name),
                      result.whyNotRead.at(name) == "the access code and its copies are never stored")
                << name;
        }
        std::vector<std::string> missing;
        std::vector<std::string> extra;
        std::set_difference(expected.begin(), expected.end(), accounted.begin(), accounted.end(),
                            std::back_inserter(missing));
        std::set_difference(accounted.begin(), accounted.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        EXPECT_EQ(missing, std::vector<std::string>{});
        EXPECT_EQ(extra, std::vector<std::string>{});

        // Every transaction brings a value of the configuration that none before it brought.
        auto brought =
            carriedData(bench.session.codec().transaction(0, bench.session.codec().transactionNumbers(0).front()));
        // brought starts with what command 0's first transaction carries, since connecting already
        // read that.
        for (const auto* transaction : result.transactions) {
            bool added = false;
            for (const auto& name : carriedData(*transaction)) {
                // The insert stands left of the || so it runs for every name, not just until the
                // first new one.
                added = (brought.insert(name).second && uploaded.contains(name)) || added;
            }
            EXPECT_TRUE(added) << "command " << transaction->command << " transaction " << transaction->number
                               << " brought nothing new the configuration needs";
        }
    }
}

TEST(Upload, ConditionsAreReadBeforeWhatTheyDecide) {
    // PID mode 0 is chosen here, and the test requires manu_relay_PID_pulse_period to be among the
    // uploaded values under it.
    UploadBench bench(nlohmann::json{{"manu_relay_function", 3}, {"manu_relay_PID_mode", 0}});
    const auto result = bench.upload();
    // Returns values.size() for a name that is missing, which the ASSERT below catches for the
    // decided name and the EXPECT for the selector.
    const auto position = [&](const std::string& name) {
        return std::find(result.values.begin(), result.values.end(), name) - result.values.begin();
    };
    const std::vector<std::pair<std::string, std::string>> decisions{
        {"manu_relay_number", "manu_relay_function"},
        {"manu_relay_function", "manu_relay_PID_Kp"},
        {"manu_relay_PID_mode", "manu_relay_PID_pulse_period"},
        {"current_input_enabled", "manu_input_control_switch"}};
    for (const auto& [selector, decided] : decisions) {
        ASSERT_LT(position(decided), static_cast<long>(result.values.size())) << decided;
        EXPECT_LT(position(selector), position(decided)) << selector << " after " << decided;
    }
}

TEST(Upload, UsesTheFewestTransactionsTheCommandSetAllows) {
    for (const auto& configuration : configurations()) {
        SCOPED_TRACE(configuration.name);
        UploadBench bench(configuration.values);
        const auto result = bench.upload();
        // Command 0's data and device_status come with the connection or with every reply, so no
        // planned read is needed for them.
        std::set<std::string> needed(result.values.begin(), result.values.end());
        // What command 0 brings comes with the connection.
        for (const auto& name :
             carriedData(bench.session.codec().transaction(0, bench.session.codec().transactionNumbers(0).front()))) {
            needed.erase(name);
        }
        needed.erase("device_status");  // every reply brings it
        EXPECT_EQ(static_cast<long>(result.transactions.size()), exhaustiveMinimum(bench.session.codec(), needed));
        // The one extra transaction is the connection's command 0. The retries check confirms that
        // a fault-free run needs none.
        EXPECT_EQ(bench.session.counts().transactions, static_cast<long>(result.transactions.size()) + 1);
        EXPECT_EQ(bench.session.counts().retries, 0);
    }
}

TEST(Upload, FaultsWithinTheBudgetGiveTheSameValues) {
    UploadBench clean;
    const auto expected = clean.upload();
    // Seed 7 makes the 20% rates of lost replies, bad checksums and busy answers repeat
    // identically on every run; 30 tries leaves room to get through them.
    UploadBench faulty(nlohmann::json::object(),
                       {.seed = 7, .lostReplies = 0.2, .corruptedChecksums = 0.2, .busyAnswers = 0.2}, 30);
    const auto result = faulty.upload();
    EXPECT_EQ(result.values, expected.values);
    for (const auto& name : result.values) {
        EXPECT_EQ(faulty.host.session.variable(name).value, clean.host.session.variable(name).value) << name;
    }
    // At least one retry shows that the faults really struck.
    EXPECT_GT(faulty.session.counts().retries, 0);
    // Equal transaction counts show that retries are not counted as extra transactions.
    EXPECT_EQ(faulty.session.counts().transactions, clean.session.counts().transactions);
}

TEST(Upload, AFaultBeyondTheBudgetIsADeviceError) {
    // Every reply is lost and the default 3 tries run out, so the session gives up with NoAnswer.
    UploadBench bench(nlohmann::json::object(), {.lostReplies = 1});
    EXPECT_THROW(bench.upload(), refhost::NoAnswer);
}

TEST(Upload, CountsBytesAndTheirWireTime) {
    UploadBench bench;
    bench.session.connect();
    const auto& counts = bench.session.counts();
    // Connecting alone is one transaction, command 0.
    EXPECT_EQ(counts.transactions, 1);
    // Command 0 in a short frame: delimiter, address, command, byte count, checksum; its reply carries data.
    EXPECT_EQ(counts.requestBytes, 5);
    EXPECT_GT(counts.replyBytes, 7);
    const refhost::ExchangeCounts line{.requestBytes = 100, .replyBytes = 150, .preambles = 50};
    // 100 request bytes, 150 reply bytes and 50 preamble bytes make 300 bytes; at 11 bits each
    // over 1200 bit/s that is 3300/1200 = 2.75 seconds.
    EXPECT_DOUBLE_EQ(refhost::wireSeconds(line), 300.0 * 11 / 1200);
}

TEST(FewestCovering, PrefersOneCommandCarryingSeveralAndFewerBytesOnATie) {
    refhost::DescribedTransaction wide;
    // The second member of reply is the size that breaks ties; wide carries a, b and c for 8, each
    // narrow read carries one value for 3, and bigB carries b and x for 20.
    wide.reply = {{{.variable = "a", .width = 1}, {.variable = "b", .width = 1}, {.variable = "c", .width = 1}}, 8};
    refhost::DescribedTransaction narrowA;
    narrowA.reply = {{{.variable = "a", .width = 1}}, 3};
    refhost::DescribedTransaction narrowB;
    narrowB.reply = {{{.variable = "b", .width = 1}}, 3};
    refhost::DescribedTransaction bigB;
    bigB.reply = {{{.variable = "b", .width = 1}, {.variable = "x", .width = 1}}, 20};
    refhost::DescribedTransaction onlyD;
    onlyD.reply = {{{.variable = "d", .width = 1}}, 3};
    const std::vector<const refhost::DescribedTransaction*> reads{&narrowA, &narrowB, &bigB, &wide, &onlyD};

    using Plan = std::vector<const refhost::DescribedTransaction*>;
    // One read beats two, so wide wins over narrowA plus narrowB, although together they cost less
    // (6 against 8).
    EXPECT_EQ(refhost::fewestCovering(reads, {"a", "b"}), (Plan{&wide}));
    // Reads tie at one transaction, and narrowB's 3 beats wide's 8 and bigB's 20.
    EXPECT_EQ(refhost::fewestCovering(reads, {"b"}), (Plan{&narrowB}));
    const auto plan = refhost::fewestCovering(reads, {"a", "d", "unreadable"});
    // No read carries "unreadable", so it is skipped, not planned. narrowA beats wide for a on
    // size. The plan is compared as a set, so its order is free.
    EXPECT_EQ(std::set(plan.begin(), plan.end()), (std::set<const refhost::DescribedTransaction*>{&narrowA, &onlyD}));
    // Nothing needed gives an empty plan.
    EXPECT_TRUE(refhost::fewestCovering(reads, {}).empty());
}

}  // namespace
