#include "config/download.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "access/access_codes.hpp"
#include "config/download_changes.hpp"
#include "config/upload.hpp"
#include "device/connected_device.hpp"
#include "device/interruptible_transport.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/interruption.hpp"
#include "sim/simulator_transport.hpp"
#include "support/device.hpp"
#include "support/dialog.hpp"
#include "support/interruption.hpp"
#include "support/scratch.hpp"

namespace {

using namespace std::chrono_literals;
using refhost::Variant;

const std::string accessCode = "manu_alarm_enable_code";

// Time for the simulator that moves on at every look, so that a restart passes without a test sleeping.
sim::Clock steppingClock() {
    auto now = std::make_shared<std::chrono::milliseconds>(0);
    return [now] { return *now += 50ms; };
}

refhost::RetryPolicy quickPolicy(int tries = 3) {
    refhost::RetryPolicy policy;
    policy.tries = tries;
    policy.busyWait = 0ms;
    policy.restartPoll = 0ms;
    return policy;
}

// A simulated unit started from a configuration (values over its defaults).
struct Unit {
    explicit Unit(const nlohmann::json& configuration, std::uint32_t deviceId = 0x0A13EC)
        : device(component(), options(configuration, deviceId)) {}

    static const refhost::Component& component() {
        static const support::LoadedDevice loaded;
        return loaded.component;
    }
    sim::Options options(const nlohmann::json& configuration, std::uint32_t deviceId) const {
        sim::Options options;
        options.frozen = true;
        options.identity.deviceId = deviceId;
        options.restartTime = 1000ms;
        options.clock = steppingClock();
        options.stateFile = files.write("state.json", nlohmann::json{{"format", 1}, {"values", configuration}}.dump());
        return options;
    }
    [[nodiscard]] const Variant& value(const std::string& name) const { return device.value(name); }

    support::ScratchDirectory files;
    sim::Transmitter device;
};

refhost::Dataset uploadFrom(Unit& unit) {
    support::LoadedDevice host;
    devicelink::SimulatorTransport transport(unit.device, "sim");
    refhost::DeviceSession session(host.session, transport, 0, quickPolicy());
    const auto result = refhost::upload(host.component, host.session, session);
    return refhost::uploadedDataset(host.component, host.session, session.identity(), result);
}

// The link to a unit: every request noted; one exchange can be lost on the way to
// the device, and one write can reach the device with a value other than the host sent.
class Link : public devicelink::Transport {
public:
    explicit Link(sim::Transmitter& device) : device_(device, "sim") {}
    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override {
        if (static_cast<long>(commands.size()) + 1 == failedAt) {
            failedAt = 0;  // once: what follows the failure goes out
            throw std::runtime_error("a fault of the host");
        }
        commands.push_back(request.command);
        if (static_cast<long>(commands.size()) == interruptedAt) {
            refhost::requestStop();  // as a signal during this exchange does
        }
        if (static_cast<long>(commands.size()) == lost) {
            return std::nullopt;
        }
        if (request.command == alteredCommand && !request.data.empty()) {
            auto altered = request;
            altered.data.back() ^= 0x01;
            return device_.exchange(altered, timeout);
        }
        return device_.exchange(request, timeout);
    }
    [[nodiscard]] std::string name() const override { return "link"; }
    [[nodiscard]] long sent(int command) const { return std::count(commands.begin(), commands.end(), command); }

    std::vector<int> commands;
    long lost = 0;           // the exchange (counted from 1) that never reaches the device; 0: none
    long interruptedAt = 0;  // the exchange during which a stop is asked for; 0: none
    long failedAt = 0;       // the exchange that throws instead of going out, once; 0: none
    int alteredCommand = -1;

private:
    devicelink::SimulatorTransport device_;
};

// A host downloading into a unit.
struct Download {
    explicit Download(Unit& unit, int tryCount = 3) : link(unit.device), tries(tryCount) {}

    refhost::DownloadReport run(const refhost::Dataset& dataset, bool verify = true) {
        plan = refhost::planDownload(host.session, dataset, "dataset.json");
        refhost::DeviceSession session(host.session, interruptible, 0, quickPolicy(tries));
        refhost::ConnectedDevice methods(session, [this](const std::string& notice) { notices.push_back(notice); });
        auto report = refhost::download(session, methods, dialog, dataset, plan, verify);
        counts = session.counts();
        return report;
    }

    support::LoadedDevice host;
    Link link;
    refhost::InterruptibleTransport interruptible{link};
    int tries;
    // The user at the operating-mode question: accepts or cancels, and is counted.
    support::AnsweringDialog dialog;
    refhost::DownloadPlan plan;
    refhost::ExchangeCounts counts;
    std::vector<std::string> notices;
};

std::map<std::string, Variant> valuesOf(const refhost::Dataset& dataset) {
    return {dataset.values.begin(), dataset.values.end()};
}

template <class List>
bool listed(const List& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.first == name; });
}

// Every value of the dataset is in exactly one of written, skipped and refused.
void expectEachValueAccountedFor(const refhost::Dataset& dataset, const refhost::DownloadReport& report) {
    for (const auto& [name, value] : dataset.values) {
        const auto times = std::count(report.written.begin(), report.written.end(), name) +
                           std::count_if(report.skipped.begin(), report.skipped.end(),
                                         [&](const auto& entry) { return entry.first == name; }) +
                           std::count_if(report.refused.begin(), report.refused.end(),
                                         [&](const auto& entry) { return entry.first == name; });
        EXPECT_EQ(times, 1) << name;
    }
}

const nlohmann::json& replacedConfiguration() {
    // Another mode, relay and output settings, texts and numbers than the simulator's defaults.
    static const nlohmann::json configuration{{"manu_mode", 1},
                                              {"manu_connect_type", 0},
                                              {"manu_damping_measure_value", 7},
                                              {"meas_damping_value", 3.5},
                                              {"tag", "TANK-7"},
                                              {"descriptor", "NEUTRALISATION"},
                                              {"manu_relay_function", 3},
                                              {"manu_relay_PID_mode", 1},
                                              {"manu_alarm_delay", 12}};
    return configuration;
}

// The fewest write transactions that carry `names`: every subset of the write
// transactions that carry several of them, the rest one transaction each.
long fewestWrites(const refhost::CommandCodec& codec, const std::set<std::string>& names) {
    std::vector<std::set<std::string>> several;
    for (int command = 0; command < 256; ++command) {
        for (const auto number : codec.transactionNumbers(command)) {
            const auto& transaction = codec.transaction(command, number);
            if (transaction.operation != host::operationWrite || !transaction.defect.empty()) {
                continue;
            }
            std::set<std::string> carried;
            for (const auto& field : transaction.request.fields) {
                if (!field.isConstant && names.contains(field.variable)) {
                    carried.insert(field.variable);
                }
            }
            if (carried.size() > 1) {
                several.push_back(carried);
            }
        }
    }
    EXPECT_LT(several.size(), 20U) << "too many writes with several values to try every subset";
    auto best = static_cast<long>(names.size());
    for (std::uint32_t subset = 0; subset < (1U << several.size()); ++subset) {
        std::set<std::string> covered;
        long count = 0;
        for (std::size_t write = 0; write < several.size(); ++write) {
            if ((subset >> write) & 1U) {
                covered.insert(several[write].begin(), several[write].end());
                ++count;
            }
        }
        for (const auto& name : names) {
            count += covered.contains(name) ? 0 : 1;
        }
        best = std::min(best, count);
    }
    return best;
}

// Upload from one unit, download into a replacement unit (another device id, the defaults, the
// configuration closed by the access code), upload again: the same configuration.
TEST(Download, RestoresAConfigurationOntoAReplacementUnit) {
    Unit original(replacedConfiguration());
    const auto dataset = uploadFrom(original);
    Unit replacement(nlohmann::json{{accessCode, 0}}, 0x0B0001);
    ASSERT_NE(replacement.value("manu_mode"), original.value("manu_mode"));

    Download host(replacement);
    const auto report = host.run(dataset);
    EXPECT_FALSE(report.failed()) << report.stopped;
    EXPECT_TRUE(report.refused.empty());
    EXPECT_TRUE(report.mismatched.empty());
    EXPECT_NE(report.otherUnit.find("0x0A13EC"), std::string::npos) << report.otherUnit;
    EXPECT_NE(report.otherUnit.find("0x0B0001"), std::string::npos) << report.otherUnit;
    expectEachValueAccountedFor(dataset, report);
    ASSERT_EQ(host.dialog.prompts.size(), 1U) << "the mode change is asked once";
    EXPECT_EQ(replacement.value(accessCode), Variant(std::int32_t{0})) << "the lock is as it was";

    // The mode went with the hook that asked for it; the rest with the fewest transactions.
    ASSERT_NE(std::find(report.written.begin(), report.written.end(), "manu_mode"), report.written.end());
    std::set<std::string> writtenByWrites(report.written.begin(), report.written.end());
    writtenByWrites.erase("manu_mode");
    EXPECT_EQ(report.transactions, fewestWrites(refhost::CommandCodec(host.host.session), writtenByWrites));

    const auto again = valuesOf(uploadFrom(replacement));
    const auto before = valuesOf(dataset);
    for (const auto& [name, value] : before) {
        ASSERT_TRUE(again.contains(name)) << name;
        if (std::find(report.written.begin(), report.written.end(), name) != report.written.end()) {
            EXPECT_EQ(again.at(name), value) << name;
        } else if (again.at(name) != value) {
            EXPECT_TRUE(listed(report.skipped, name)) << name << " differs and was not written";
        }
    }
    for (const auto& [name, value] : again) {
        EXPECT_TRUE(before.contains(name)) << name << " is in the second upload only";
    }
}

// A unit locked at the device refuses the download before anything is written; so does a cancel at the
// operating-mode question, which also puts the access code back.
TEST(Download, ALockedUnitOrACancelWritesNothing) {
    Unit original(replacedConfiguration());
    const auto dataset = uploadFrom(original);
    struct Case {
        const char* name;
        std::int32_t code;
        bool accept;
        std::string stopped;
    };
    const std::vector<Case> cases{
        {"locked", core::accessCodes().lock, true, "Download aborted, device is hardware locked."},
        {"cancelled", 0, false,
         "opening the device for the download did not finish (cancelled, or the device did not answer)"},
    };
    for (const auto& c : cases) {
        Unit target(nlohmann::json{{accessCode, c.code}});
        const auto before = target.value("manu_mode");
        Download host(target);
        host.dialog.accept = c.accept;
        const auto report = host.run(dataset);
        EXPECT_EQ(report.stopped, c.stopped) << c.name;
        EXPECT_TRUE(report.failed()) << c.name;
        EXPECT_TRUE(report.written.empty()) << c.name;
        EXPECT_EQ(report.transactions, 0) << c.name;
        expectEachValueAccountedFor(dataset, report);
        EXPECT_EQ(target.value(accessCode), Variant(c.code)) << c.name;
        EXPECT_EQ(target.value("manu_mode"), before) << c.name;
        EXPECT_EQ(target.value("tag"), Variant("PH-SIM")) << c.name;
        for (const auto& [name, value] : host.plan.values) {
            EXPECT_TRUE(listed(report.skipped, name)) << c.name << ": " << name;
        }
    }
    Unit locked(nlohmann::json{{accessCode, core::accessCodes().lock}});
    Download host(locked);
    host.run(dataset);
    EXPECT_EQ(host.link.sent(145), 0) << "a locked unit gets no write at all";
    EXPECT_TRUE(host.dialog.prompts.empty());
}

// A dataset small enough to stop at each of its exchanges in turn that still takes every step of a download: it
// changes the mode (the question, the restart), writes one transaction of three values and two of one.
refhost::Dataset everyStepDataset() {
    Unit original(replacedConfiguration());
    auto dataset = uploadFrom(original);
    const std::set<std::string> kept{
        "manu_mode", "tag", "descriptor", "date", "manu_connect_type", "manu_damping_measure_value"};
    std::erase_if(dataset.values, [&](const auto& entry) { return !kept.contains(entry.first); });
    EXPECT_EQ(dataset.values.size(), kept.size());
    return dataset;
}

// The exchanges of a whole download of the dataset into a unit whose access code is `code`.
long exchangesOfDownload(const refhost::Dataset& dataset, std::int32_t code) {
    Unit target(nlohmann::json{{accessCode, code}});
    Download host(target, 1);
    const auto report = host.run(dataset);
    EXPECT_FALSE(report.failed()) << report.stopped;
    return static_cast<long>(host.link.commands.size());
}

std::map<std::string, Variant> valuesIn(const Unit& unit, const refhost::Dataset& dataset) {
    std::map<std::string, Variant> values;
    for (const auto& [name, value] : dataset.values) {
        values[name] = unit.value(name);
    }
    return values;
}

// What the report calls written is on the device, what it does not is as it was before, and nothing was refused.
void expectReportTrue(const Unit& target, const std::map<std::string, Variant>& before, const refhost::Dataset& dataset,
                      const Download& host, const refhost::DownloadReport& report, const std::string& where) {
    const auto wanted = valuesOf(dataset);
    expectEachValueAccountedFor(dataset, report);
    for (const auto& name : report.written) {
        EXPECT_EQ(target.value(name), wanted.at(name)) << where << ": " << name << " is called written";
    }
    for (const auto& [name, value] : host.plan.values) {
        const bool written = std::find(report.written.begin(), report.written.end(), name) != report.written.end();
        if (!written && before.at(name) != value) {
            EXPECT_EQ(target.value(name), before.at(name)) << where << ": " << name << " is called not written";
        }
    }
    for (const auto& [name, text] : report.refused) {
        ADD_FAILURE() << where << ": the device refused " << name << ": " << text;
    }
}

// A download that loses the n-th exchange, for every n: the access code ends as it was, and what the report
// calls written is on the device while what it does not is as it was.
TEST(Download, AnExchangeLostAnywhereLeavesTheLockAndTellsWhatWasWritten) {
    const auto dataset = everyStepDataset();
    const auto exchanges = exchangesOfDownload(dataset, 0);
    ASSERT_GT(exchanges, 10);
    for (long lost = 1; lost <= exchanges; ++lost) {
        Unit target(nlohmann::json{{accessCode, 0}});
        const auto before = valuesIn(target, dataset);
        Download host(target, 1);
        host.link.lost = lost;
        refhost::DownloadReport report;
        try {
            report = host.run(dataset);
        } catch (const refhost::DeviceError& error) {
            EXPECT_EQ(lost, 1) << error.what();  // only identifying the device may fail the download outright
            EXPECT_EQ(host.link.sent(145), 0) << error.what();
            continue;
        }
        const auto where = "exchange " + std::to_string(lost) + " of " + std::to_string(exchanges) + " lost";
        EXPECT_EQ(target.value(accessCode), Variant(std::int32_t{0})) << where;
        expectReportTrue(target, before, dataset, host, report, where);
    }
}

// A download stopped at the n-th exchange, for every n, by an interruption (a stop asked for during the exchange, as
// a signal does) or by a failure of the host's own that is no device error (as a value the codec cannot encode):
// after the stop only the post-download hook reaches the device, the access code ends as it was, and the report
// tells the truth about what was written.
TEST(Download, AnInterruptionOrAFailureAtAnyExchangePutsTheAccessCodeBack) {
    const support::StopRequestCleared cleared;
    const auto dataset = everyStepDataset();
    const std::int32_t ownCode = 99;
    ASSERT_NE(ownCode, core::accessCodes().unlock);
    const auto exchanges = exchangesOfDownload(dataset, ownCode);
    // The hook's write of the code, the status it may announce, and the polls that wait out a restart.
    const std::set<int> cleanupCommands{145, 48, 0};
    for (const bool interrupt : {true, false}) {
        for (long at = 1; at <= exchanges; ++at) {
            refhost::clearStopRequest();
            const auto where = std::string(interrupt ? "interrupted during" : "failed at") + " exchange " +
                               std::to_string(at) + " of " + std::to_string(exchanges);
            Unit target(nlohmann::json{{accessCode, ownCode}});
            const auto before = valuesIn(target, dataset);
            Download host(target, 1);
            (interrupt ? host.link.interruptedAt : host.link.failedAt) = at;
            std::optional<refhost::DownloadReport> report;
            try {
                report = host.run(dataset);
            } catch (const refhost::Interrupted&) {
                EXPECT_TRUE(interrupt) << where;
                EXPECT_EQ(host.link.sent(145), 0) << where << ": only a download that wrote nothing ends so";
            } catch (const std::runtime_error& error) {
                EXPECT_FALSE(interrupt) << where << ": " << error.what();
                EXPECT_STREQ(error.what(), "a fault of the host") << where;
            }
            EXPECT_EQ(target.value(accessCode), Variant(ownCode)) << where;
            if (interrupt) {
                for (auto sent =
                         host.link.commands.begin() + std::min<long>(at, static_cast<long>(host.link.commands.size()));
                     sent != host.link.commands.end(); ++sent) {
                    EXPECT_TRUE(cleanupCommands.contains(*sent))
                        << where << ": command " << *sent << " went out after it";
                }
            }
            if (!report) {
                continue;
            }
            expectReportTrue(target, before, dataset, host, *report, where);
            if (interrupt && at < exchanges) {
                EXPECT_TRUE(report->interrupted) << where;
            }
            if (!interrupt) {
                EXPECT_NE(report->stopped.find("a fault of the host"), std::string::npos)
                    << where << ": " << report->stopped;
            }
            if (host.link.sent(145) > 0) {
                EXPECT_EQ(report->restored, "the device's access code is back as it was before the download") << where;
            }
        }
    }
}

// A tag with a character PACKED_ASCII cannot carry: nothing of the dataset goes out, or the post-download hook puts
// the access code back after it; either way the report names the tag.
TEST(Download, ATagTheDeviceCannotTakeLeavesTheAccessCodeAsItWas) {
    Unit original(replacedConfiguration());
    auto dataset = uploadFrom(original);
    for (auto& [name, value] : dataset.values) {
        if (name == "tag") {
            value = Variant("TANK~7");
        }
    }
    const std::int32_t ownCode = 99;
    Unit target(nlohmann::json{{accessCode, ownCode}});
    Download host(target);
    try {
        const auto report = host.run(dataset);
        EXPECT_TRUE(report.failed());
        EXPECT_NE(report.stopped.find("tag"), std::string::npos) << report.stopped;
        EXPECT_EQ(report.restored, "the device's access code is back as it was before the download");
        EXPECT_FALSE(std::find(report.written.begin(), report.written.end(), "tag") != report.written.end());
    } catch (const refhost::BadInput& error) {
        EXPECT_NE(std::string(error.what()).find("tag"), std::string::npos) << error.what();
        EXPECT_EQ(host.link.sent(145), 0) << "refused, yet something was written";
    }
    EXPECT_EQ(target.value(accessCode), Variant(ownCode));
    EXPECT_EQ(target.value("tag"), Variant("PH-SIM"));
}

// A value that reaches the device other than it was sent shows in the read-back; --no-verify reads nothing back.
TEST(Download, TheReadBackReportsWhatTheDeviceHolds) {
    Unit original(replacedConfiguration());
    const auto dataset = uploadFrom(original);
    {
        Unit target(nlohmann::json::object());
        Download host(target);
        host.link.alteredCommand = 34;  // the damping value
        const auto report = host.run(dataset);
        ASSERT_EQ(report.mismatched.size(), 1U);
        EXPECT_EQ(report.mismatched[0].name, "meas_damping_value");
        EXPECT_EQ(report.mismatched[0].dataset, Variant(3.5F));
        EXPECT_EQ(report.mismatched[0].device, target.value("meas_damping_value"));
        EXPECT_NE(report.mismatched[0].device, Variant(3.5F));
        EXPECT_TRUE(report.failed());
    }
    {
        Unit target(nlohmann::json::object());
        Download host(target);
        host.link.alteredCommand = 34;
        const auto report = host.run(dataset, false);
        EXPECT_TRUE(report.mismatched.empty());
        EXPECT_FALSE(report.failed());
        ASSERT_FALSE(host.link.commands.empty());
        EXPECT_EQ(host.link.commands.back(), 145) << "something was read after the access code went back";
    }
}

// A dataset that does not fit is refused before the link is used, naming the value.
TEST(Download, ADatasetThatDoesNotFitIsRefusedBeforeAnythingIsSent) {
    Unit original(nlohmann::json::object());
    const auto dataset = uploadFrom(original);
    struct Case {
        const char* name;
        std::function<void(refhost::Dataset&)> change;
        std::string message;
    };
    const auto set = [](const std::string& name, Variant value) {
        return [name, value](refhost::Dataset& changed) {
            for (auto& [held, old] : changed.values) {
                if (held == name) {
                    old = value;
                }
            }
        };
    };
    const std::vector<Case> cases{
        {"no such entry", set("manu_connect_type", Variant(std::int32_t{7})),
         "value of manu_connect_type must be one of 0 (Symmetrical), 1 (Unsymmetrical), not 7"},
        {"out of range", set("manu_pv_offset", Variant(5.0F)),
         "value of manu_pv_offset must be from -2.00 to 2.00, not 5.0"},
    };
    for (const auto& c : cases) {
        auto changed = dataset;
        c.change(changed);
        Unit target(nlohmann::json::object());
        Download host(target);
        try {
            host.run(changed);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const refhost::BadInput& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find("dataset.json"), std::string::npos) << message;
            EXPECT_NE(message.find("nothing was sent"), std::string::npos) << message;
        }
        EXPECT_TRUE(host.link.commands.empty()) << c.name;
    }
}

// What the download must not or cannot write is skipped with its reason, and the rest still goes.
TEST(Download, SkipsWhatItMustNotWriteWithTheReason) {
    Unit original(nlohmann::json::object());
    // An upload stores no secret; an older dataset may still hold them.
    auto dataset = uploadFrom(original);
    for (const auto& name : core::secretVariables) {
        dataset.values.emplace_back(name, refhost::Variant(core::accessCodes().lock));
    }
    Unit target(nlohmann::json::object());
    Download host(target);
    const auto report = host.run(dataset);
    EXPECT_FALSE(report.failed()) << report.stopped;
    EXPECT_EQ(target.value(accessCode), Variant(core::accessCodes().unlock)) << "the device keeps its own";
    const std::map<std::string, std::string> skipped(report.skipped.begin(), report.skipped.end());
    std::map<std::string, std::string> expected{
        {"device_id", "read-only"},
        {"manufacturer_id", "read-only"},
    };
    for (const auto& name : core::secretVariables) {
        expected[std::string(name)] = "the device's access code is not downloaded: the device keeps its own";
    }
    for (const auto& [name, reason] : expected) {
        ASSERT_TRUE(skipped.contains(name)) << name;
        EXPECT_EQ(skipped.at(name), reason) << name;
    }
    EXPECT_TRUE(report.otherUnit.empty()) << "the same unit is no other unit";
}

// The order of the writes: a selector before what it selects, a condition before what it decides.
TEST(Download, WritesWhatDecidesBeforeWhatItDecides) {
    Unit original(replacedConfiguration());
    const auto dataset = uploadFrom(original);
    support::LoadedDevice host;
    const auto plan = refhost::planDownload(host.session, dataset, "dataset.json");
    const auto position = [&](const std::string& name) {
        const auto found = std::find_if(plan.values.begin(), plan.values.end(),
                                        [&](const auto& entry) { return entry.first == name; });
        EXPECT_NE(found, plan.values.end()) << name << " is not planned";
        return found - plan.values.begin();
    };
    EXPECT_LT(position("manu_relay_select_relay"), position("manu_relay_function"));
    EXPECT_LT(position("manu_relay_function"), position("manu_relay_PID_Kp"));
    EXPECT_LT(position("manu_relay_function"), position("manu_relay_PID_mode"));
    EXPECT_LT(position("manu_output_select_output"), position("manu_output_select_type"));
    EXPECT_LT(position("manu_output_select_type"), position("manu_output_lin_current_range"));
    for (const auto& [name, value] : plan.values) {
        EXPECT_EQ(host.session.variable(name).state, refhost::ValueState::edited) << name;
    }
}

// Only what differs is written, and with it what writing that may change on the device: a relay selector
// that differs takes the selected relay's settings along, equal or not.
TEST(Download, LeavesOutWhatTheDeviceHoldsAlready) {
    Unit original(replacedConfiguration());
    const auto dataset = uploadFrom(original);
    struct Case {
        const char* name;
        std::map<std::string, Variant> differing;  // the device's values that are not the dataset's
        std::set<std::string> written;             // among the names checked below
    };
    const std::vector<Case> cases{
        {"the same", {}, {}},
        {"a text", {{"descriptor", Variant("OTHER")}}, {"descriptor"}},
        {"a selector",
         {{"manu_relay_select_relay", Variant(std::int32_t{1})}},
         {"manu_relay_select_relay", "manu_relay_function", "manu_relay_PID_mode"}},
    };
    const std::set<std::string> checked{
        "descriptor",        "tag", "manu_relay_select_relay", "manu_relay_function", "manu_relay_PID_mode",
        "meas_damping_value"};
    for (const auto& c : cases) {
        support::LoadedDevice host;
        auto plan = refhost::planDownload(host.session, dataset, "dataset.json");
        std::map<std::string, Variant> device(plan.values.begin(), plan.values.end());
        for (const auto& [name, value] : c.differing) {
            device[name] = value;
        }
        device.erase("date");  // a value the device did not give is written
        const auto unchanged = refhost::leaveOutUnchanged(host.session, plan, device);
        std::set<std::string> written;
        for (const auto& [name, value] : plan.values) {
            EXPECT_EQ(std::count(unchanged.begin(), unchanged.end(), name), 0) << c.name << ": " << name;
            if (checked.contains(name)) {
                written.insert(name);
            }
        }
        EXPECT_EQ(written, c.written) << c.name;
        EXPECT_NE(std::find_if(plan.values.begin(), plan.values.end(),
                               [](const auto& entry) { return entry.first == "date"; }),
                  plan.values.end())
            << c.name;
        for (const auto& name : checked) {
            EXPECT_EQ(std::count(unchanged.begin(), unchanged.end(), name), c.written.contains(name) ? 0 : 1)
                << c.name << ": " << name;
        }
    }
}

}  // namespace
