#include "config/download.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "access/access_codes.hpp"
#include "config/upload.hpp"
#include "config/write.hpp"
#include "hart/bytes.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"
#include "refhost/relations.hpp"
#include "refhost/variable_roles.hpp"

namespace refhost {

namespace {

const std::string accessCode(core::accessCodeVariable);
// A hook the device missed (silent, or no usable reply) is run again this often before the download gives up on it.
constexpr int postHookRuns = 3;

const std::string invalidReason = "not valid with the dataset's values";

std::string reasonOf(const ValueCheck& check) {
    switch (check.fault) {
        case WriteFault::invalid:
            return invalidReason;
        case WriteFault::notWritable:
            return "read-only";
        case WriteFault::noWriteCommand:
            return "no write command carries it";
        default:
            return check.reason;
    }
}

// Runs `look` with the configuration open, as the hooks leave it before anything is written; the host's
// access code comes back whatever happens.
template <class Look>
void withConfigurationOpen(Session& session, const Look& look) {
    auto& lock = session.variable(accessCode);
    const auto heldCode = lock.value;
    const auto heldState = lock.state;
    lock.hold(core::accessCodes().unlock);
    try {
        look();
    } catch (...) {
        lock.value = heldCode;
        lock.state = heldState;
        throw;
    }
    lock.value = heldCode;
    lock.state = heldState;
}

std::string misfitsText(const std::vector<std::string>& misfits) {
    std::string message;
    for (const auto& misfit : misfits) {
        message += (message.empty() ? "" : "; ") + misfit;
    }
    return message;
}

// The planned names in the order they are written: a name that decides
// another's attributes or that refreshes it goes first (when the two do not
// decide each other), otherwise the dataset's order; a cycle is broken by that order.
std::vector<std::size_t> writeOrder(const std::vector<std::string>& names,
                                    const std::vector<std::set<std::string>>& decidedBy,
                                    const std::vector<std::set<std::string>>& refreshes) {
    const auto count = names.size();
    std::vector<std::set<std::size_t>> before(count);  // before[i]: what must be written before i
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            if (i == j) {
                continue;
            }
            const bool iFirst = decidedBy[j].contains(names[i]) || refreshes[i].contains(names[j]);
            const bool jFirst = decidedBy[i].contains(names[j]) || refreshes[j].contains(names[i]);
            if (iFirst && !jFirst) {
                before[j].insert(i);
            }
        }
    }
    std::vector<std::size_t> order;
    std::vector<bool> placed(count, false);
    while (order.size() < count) {
        std::size_t next = count;
        for (std::size_t i = 0; i < count && next == count; ++i) {
            if (!placed[i] && std::all_of(before[i].begin(), before[i].end(), [&](auto j) { return placed[j]; })) {
                next = i;
            }
        }
        if (next == count) {
            next = static_cast<std::size_t>(std::find(placed.begin(), placed.end(), false) - placed.begin());
        }
        placed[next] = true;
        order.push_back(next);
    }
    return order;
}

// The device side of the hooks: notes which values the device took from a
// hook's writes, and whether a hook wrote at all (then the lock may be open).
class HookDevice final : public Device {
public:
    HookDevice(Device& device, DeviceSession& session) : device_(device), session_(session) {}

    DeviceAnswer exchange(const CallSite& site, std::int16_t command,
                          std::optional<std::int16_t> transaction) override {
        const auto* described = writeTransaction(command, transaction);
        // Set before the exchange: one that ends in a failure may still have reached the device.
        wrote_ = wrote_ || described != nullptr;
        auto answer = device_.exchange(site, command, transaction);
        missed_ = missed_ || !answer.answered;
        if (described == nullptr) {
            return answer;
        }
        static const std::vector<hart::ResponseCode> undescribed;
        const auto& codes = described->responseCodes ? described->responseCodes->codes : undescribed;
        const bool taken =
            answer.answered && !answer.communicationError() &&
            hart::responseMeaning(answer.responseCode, codes).responseClass != hart::ResponseClass::error;
        if (taken) {
            for (const auto& field : described->request.fields) {
                if (!field.isConstant) {
                    took_[field.variable] = session_.session().variable(field.variable).value;
                }
            }
        }
        return answer;
    }

    // A hook carries on past an exchange the device did not answer; the host does not.
    void beginRun() { missed_ = false; }
    [[nodiscard]] bool missedAnswer() const { return missed_; }
    [[nodiscard]] bool wrote() const { return wrote_; }
    // Whether the device took `value` for `name` from a hook.
    [[nodiscard]] bool took(const std::string& name, const Variant& value) const {
        const auto found = took_.find(name);
        return found != took_.end() && found->second == value;
    }

private:
    [[nodiscard]] const DescribedTransaction* writeTransaction(std::int16_t command,
                                                               std::optional<std::int16_t> transaction) const {
        const auto numbers = session_.codec().transactionNumbers(command);
        const bool known = transaction ? std::find(numbers.begin(), numbers.end(), *transaction) != numbers.end()
                                       : numbers.size() == 1;
        if (!known) {
            return nullptr;  // the run refuses it before anything is sent
        }
        const auto& described = session_.codec().transaction(command, transaction.value_or(numbers.front()));
        return described.operation == host::operationWrite ? &described : nullptr;
    }

    Device& device_;
    DeviceSession& session_;
    std::map<std::string, Variant> took_;
    bool wrote_ = false;
    bool missed_ = false;
};

// Whether the hook ran to its end with every exchange answered; a device that failed a value the hook
// asked for ends it like an abort.
bool finished(Session& session, const std::string& hook, Dialog& dialog, HookDevice& device) {
    device.beginRun();
    try {
        return !runMethod(session, hook, dialog, device)["aborted"].get<bool>() && !device.missedAnswer();
    } catch (const DeviceError&) {
        return false;
    }
}

// Step 6: every written value a plain read carries is read again, and what differs from the dataset (or
// what the device does not give back) is a mismatch.
void readBack(DeviceSession& device, const std::vector<std::pair<std::string, Variant>>& values,
              DownloadReport& report) {
    std::set<std::string> readable;
    for (const auto* transaction : device.plainReads()) {
        readable.merge(carriedVariables(*transaction));
    }
    std::set<std::string> check;
    for (const auto& name : report.written) {
        if (readable.contains(name)) {
            check.insert(name);
        }
    }
    std::set<std::string> notGiven;
    try {
        for (const auto* transaction : device.readPlan(check)) {
            if (!device.exchange(transaction->command, transaction->number).carriesData) {
                notGiven.merge(carriedVariables(*transaction));
            }
        }
    } catch (const DeviceError& error) {
        report.stopped += (report.stopped.empty() ? "" : "; ") + std::string("the read-back failed: ") + error.what();
        return;
    }
    for (const auto& [name, value] : values) {
        if (!check.contains(name)) {
            continue;
        }
        if (notGiven.contains(name)) {
            report.mismatched.push_back({name, value, {}});
        } else if (const auto& held = device.session().variable(name).value; held != value) {
            report.mismatched.push_back({name, value, held});
        }
    }
}

// Step 4: the planned values the hooks did not write, with the fewest write transactions; what makes the
// device act is left to the hooks.
void writePending(DeviceSession& device, const HookDevice& hooks, const DownloadPlan& plan,
                  const std::vector<std::pair<std::string, Variant>>& values, DownloadReport& report,
                  const DownloadProgress& progress) {
    std::vector<std::string> pending;
    for (const auto& [name, value] : values) {
        if (!hooks.took(name, value) && !plan.actions.contains(name)) {
            pending.push_back(name);
        }
    }
    std::size_t done = 0;
    try {
        for (const auto* transaction : writePlan(device.codec(), pending)) {
            const auto sent = sendWrite(device, *transaction, pending);
            ++report.transactions;
            for (const auto& name : sent.carried) {
                if (sent.reading.meaning.responseClass == hart::ResponseClass::error) {
                    report.refused.emplace_back(name, sent.reading.meaning.text);
                } else {
                    report.written.push_back(name);
                }
            }
            done += sent.carried.size();
            if (progress) {
                progress(done, pending.size());
            }
        }
    } catch (const DeviceError& error) {
        report.stopped = error.what();
    }
}

// Step 5, also after an interruption or a failure: exchanges go out whatever was asked, and nobody is asked.
void restoreAccessCode(Session& session, Dialog& dialog, HookDevice& hooks, DownloadReport& report) {
    const std::string byHand = "put the device's own access code back by hand (ddhost write " + accessCode +
                               "=CODE, CODE being the code it had before the download)";
    const std::string step = "putting the device's access code back";
    const CleanupScope cleanup("the device's access code may not be back: " + byHand);
    UnattendedDialog unattended(session, dialog);
    std::string failure;
    for (int run = 0; run < postHookRuns; ++run) {
        try {
            if (finished(session, postDownloadHook, unattended, hooks)) {
                report.restored = "the device's access code is back as it was before the download";
                return;
            }
            failure = "it did not finish";
        } catch (const std::exception& error) {
            failure = error.what();
            // A run that failed is part of the report even when the next one puts the code back.
            report.stopped +=
                (report.stopped.empty() ? "" : "; ") + step + " failed (" + failure + ") and was tried again";
        }
    }
    report.restored = step + " did not finish (" + failure + "): " + byHand;
    report.stopped += (report.stopped.empty() ? "" : "; ") + step +
                      " did not finish: the device's access code may not be as it was before the download";
}
}  // namespace

DownloadPlan planDownload(Session& session, const Dataset& dataset, const std::string& source) {
    const CommandCodec codec(session);
    // What no command reads is what the description says the device starts with, as the upload judged it.
    std::set<std::string> readable;
    for (const auto* read : plainReadsOf(codec, false)) {
        readable.merge(carriedVariables(*read));
    }
    holdStartingValues(session, readable);
    for (const auto& [name, value] : dataset.values) {
        session.setValue(name, value);
    }
    DownloadPlan plan;
    std::vector<std::string> names;
    std::vector<Variant> values;
    std::vector<std::set<std::string>> decidedBy;
    std::vector<std::string> misfits;
    withConfigurationOpen(session, [&] {
        for (const auto& [name, value] : dataset.values) {
            if (isSecret(name)) {
                plan.skipped.emplace_back(name, "the device's access code is not downloaded: the device keeps its own");
                continue;
            }
            std::set<std::string> read;
            session.kernel.noteVariablesIn(&read);
            ValueCheck check;
            try {
                check = checkValue(session, codec, name, value);
            } catch (...) {
                session.kernel.noteVariablesIn(nullptr);
                throw;
            }
            session.kernel.noteVariablesIn(nullptr);
            if (check.fault == WriteFault::misfit) {
                misfits.push_back(check.reason);
            } else if (check.fault != WriteFault::none) {
                plan.skipped.emplace_back(name, reasonOf(check));
            } else {
                read.erase(name);
                if (startsAnAction(session, name)) {
                    plan.actions.insert(name);
                }
                names.push_back(name);
                values.push_back(check.value);
                decidedBy.push_back(std::move(read));
            }
        }
    });
    if (!misfits.empty()) {
        throw BadInput(shownText(source) + ": " + misfitsText(misfits) + " (nothing was sent)");
    }

    std::vector<std::set<std::string>> refreshes;
    refreshes.reserve(names.size());
    for (const auto& name : names) {
        refreshes.push_back(refreshedByWriting(session, {name}));
    }
    for (const auto position : writeOrder(names, decidedBy, refreshes)) {
        plan.values.emplace_back(names[position], values[position]);
        session.variable(names[position]).edit(values[position]);
    }
    return plan;
}

DownloadReport download(DeviceSession& device, Device& methodDevice, Dialog& dialog, const Dataset& dataset,
                        const DownloadPlan& plan, bool verify, const DownloadProgress& progress) {
    device.requireDescribedDevice("nothing is downloaded into it");
    auto& session = device.session();
    DownloadReport report;
    // What the dataset's values leave invalid may be valid with the device's values of what the dataset
    // does not hold (the planning had only the description's defaults for those).
    auto values = plan.values;
    std::vector<std::string> misfits;
    withConfigurationOpen(session, [&] {
        for (const auto& [name, reason] : plan.skipped) {
            const auto given = std::find_if(dataset.values.begin(), dataset.values.end(),
                                            [&wanted = name](const auto& entry) { return entry.first == wanted; });
            ValueCheck check{WriteFault::invalid, reason, {}};
            if (reason == invalidReason && given != dataset.values.end()) {
                try {
                    check = checkValue(session, device.codec(), name, given->second);
                } catch (const DeviceError&) {
                    check.reason = reason;  // the device did not give what decides it: it stays out
                }
            }
            if (check.fault == WriteFault::none) {
                values.emplace_back(name, check.value);
                session.variable(name).edit(check.value);
            } else if (check.fault == WriteFault::misfit) {
                misfits.push_back(check.reason);
            } else {
                report.skipped.emplace_back(name, check.reason == reason ? reason : reasonOf(check));
            }
        }
    });
    if (!misfits.empty()) {
        throw BadInput("the dataset: " + misfitsText(misfits) + " (nothing was written)");
    }
    if (dataset.device.deviceId != device.identity().deviceId) {
        report.otherUnit = "the dataset comes from device id " +
                           hart::hexNumber(static_cast<std::uint32_t>(dataset.device.deviceId), 6) +
                           ", this is device id " +
                           hart::hexNumber(static_cast<std::uint32_t>(device.identity().deviceId), 6) +
                           ": writing it into another unit of the same type";
    }
    const auto notWritten = [&](const std::string& why) {
        for (const auto& [name, value] : values) {
            const auto done = [&wanted = name](const auto& list) {
                return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.first == wanted; });
            };
            if (std::find(report.written.begin(), report.written.end(), name) == report.written.end() &&
                !done(report.refused) && !done(report.skipped)) {
                report.skipped.emplace_back(name, "not written: " + why);
            }
        }
    };

    HookDevice hooks(methodDevice, device);
    // Whatever ends the hooks or the writes, the access code goes back below.
    try {
        session.setValue(abortDownloadVariable, Variant(std::int32_t{0}));
        if (!finished(session, initDownloadHook, dialog, hooks)) {
            report.stopped =
                "the check of the device's lock did not finish, so the lock is unknown; nothing was written";
        } else if (const auto abort = session.value(abortDownloadVariable); abort.number().value_or(0) != 0) {
            report.stopped = entryText(*session.describeVariable(abortDownloadVariable), abort, "en");
        } else if (!finished(session, preDownloadHook, dialog, hooks)) {
            report.stopped =
                "opening the device for the download did not finish (cancelled, or the device did not answer)";
        } else {
            writePending(device, hooks, plan, values, report, progress);
        }
    } catch (const Interrupted&) {
        report.interrupted = true;
        report.stopped = "interrupted";
    } catch (const std::exception& error) {
        report.stopped = error.what();
    }
    // What the hooks wrote (a new operating mode) went first.
    std::vector<std::string> takenByHooks;
    for (const auto& [name, value] : values) {
        if (hooks.took(name, value)) {
            takenByHooks.push_back(name);
        }
    }
    report.written.insert(report.written.begin(), takenByHooks.begin(), takenByHooks.end());
    for (const auto& [name, value] : values) {
        if (plan.actions.contains(name) && !hooks.took(name, value)) {
            report.skipped.emplace_back(name, actionReason);
        }
    }

    if (hooks.wrote()) {
        restoreAccessCode(session, dialog, hooks, report);
    }
    if (!report.stopped.empty()) {
        notWritten(report.stopped);
    }

    if (verify && !report.written.empty() && !report.interrupted) {
        try {
            readBack(device, values, report);
        } catch (const Interrupted&) {
            report.interrupted = true;
            report.stopped += (report.stopped.empty() ? "" : "; ") + std::string("interrupted during the read-back");
        }
    }
    return report;
}

}  // namespace refhost
