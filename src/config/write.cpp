/*
 * Writes values into the device after checking them against the description, and reports what
 * changed. checkWrite runs checked on each value in turn and edits each accepted value in for a
 * moment, so later values are checked under earlier ones; every edit is then undone. writeValues
 * goes through these steps: check, read unread related values, save them as "before", run the edit
 * actions, send the fewest write transactions that writePlan chooses, run the post-write actions,
 * read back and compare. A refusal or a lost reply ends the sending at once. The exception then
 * carries an outcome that splits the values into those taken and those not, each with its reason.
 */
#include "config/write.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "access/access_codes.hpp"
#include "hart/numbers.hpp"
#include "hart/types.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"
#include "refhost/relations.hpp"
#include "refhost/texts.hpp"

namespace refhost {
namespace {

// The variable that holds the device's access code, and the method that enters the code.
const std::string lockVariable(core::accessCodeVariable);
// Only shown in the locked-by-access-code message, as the method the user should run.
const std::string unlockMethod = "meth_access_device";

// A non-empty handling map that lacks `flag` grants nothing; only an entry not equal to
// host::False grants it.
bool grants(const Variable& described, std::int32_t flag) {
    // A variable without handling has the default of reading and writing.
    if (described.handling.empty()) {
        return true;
    }
    const auto found = described.handling.find(flag);
    return found != described.handling.end() && found->second != host::False;
}

// A reference dynamic_cast throws std::bad_cast when the described type is not a VariableType.
const VariableType& typeOf(const Variable& described) { return dynamic_cast<const VariableType&>(*described.type); }

// Tries every command number 0 to 255 and keeps the defect-free write transactions in command,
// then transaction, order. The pointers point into `codec`, so it must outlive the result.
std::vector<const DescribedTransaction*> writeTransactions(const CommandCodec& codec) {
    constexpr int commands = 256;
    std::vector<const DescribedTransaction*> writes;
    for (int command = 0; command < commands; ++command) {
        for (const auto number : codec.transactionNumbers(command)) {
            const auto& transaction = codec.transaction(command, number);
            if (transaction.defect.empty() && transaction.operation == host::operationWrite) {
                writes.push_back(&transaction);
            }
        }
    }
    return writes;
}

// Constant request fields send no variable, so they are skipped; what is left is every variable
// the host supplies in the request.
std::set<std::string> sentVariables(const DescribedTransaction& transaction) {
    std::set<std::string> names;
    for (const auto& field : transaction.request.fields) {
        if (!field.isConstant) {
            names.insert(field.variable);
        }
    }
    return names;
}

// The value of `variable` with the lock variable holding the unlock code, for
// as long as `look` runs; the host's value comes back whatever happens.
template <class Look>
auto withUnlockCode(Session& session, const Look& look) {
    // The value is saved and put back on both paths, so the unlock code only stands in while
    // `look` evaluates conditions on the session.
    auto& lock = session.variable(lockVariable);
    static_cast<void>(lock.get_Value());
    const auto held = lock.value;
    lock.value = core::accessCodes().unlock;
    try {
        auto result = look();
        lock.value = held;
        return result;
    } catch (...) {
        lock.value = held;
        throw;
    }
}

// Picks between three messages. If the model has no lock variable, the variable is read-only. If
// the lock itself cannot be written, or is the variable asked about, it is locked at the device
// when the unlock code would open it, and read-only otherwise. If the lock can be written, the
// user is told to run the unlock method, but only when the unlock code opens the variable.
std::string notWritable(Session& session, const std::string& name) {
    const bool lockable = session.model.items().find(lockVariable, host::kindVariable) != nullptr;
    if (!lockable) {
        return name + " is read-only";
    }
    const auto lock = session.describeVariable(lockVariable);
    if (name == lockVariable || !grants(*lock, host::handlingWrite)) {
        // For the lock variable itself `opens` is true without evaluating anything, so it always
        // gets the locked-at-the-device message here.
        const bool opens = name == lockVariable || withUnlockCode(session, [&] {
                               return grants(*session.describeVariable(name), host::handlingWrite);
                           });
        if (opens) {
            return name + " is locked: the device is locked at the device itself, and only there can it be opened";
        }
        return name + " is read-only";
    }
    const bool opens =
        withUnlockCode(session, [&] { return grants(*session.describeVariable(name), host::handlingWrite); });
    if (!opens) {
        return name + " is read-only";
    }
    return name + " is locked by the device's access code: unlock the device by running " + unlockMethod +
           " on it (`ddhost run " + unlockMethod + " --device URL`), which asks for the code, then write again";
}

// Why the device cannot be sent the text: a character its code lacks; empty when it can.
std::string textMisfit(const VariableType& type, const std::string& name, const std::string& text) {
    // Only packed ASCII and ASCII are checked; text of any other type code fits.
    if (type.typeCode == host::typePackedAscii) {
        if (const auto why = hart::packedAsciiMisfit(text); !why.empty()) {
            return "value of " + name + " cannot be sent: " + why +
                   ", which carries letters (sent upper-case), digits, space and !\"#$%&'()*+,-./:;<=>?@[\\]^_";
        }
    } else if (type.typeCode == host::typeAscii) {
        if (const auto why = hart::asciiMisfit(text); !why.empty()) {
            return "value of " + name + " cannot be sent: " + why + ", which carries the printable characters";
        }
    }
    return {};
}

// Why the value does not fit the variable's entries, range or wire code as they stand; empty when it fits.
std::string misfit(const Variable& described, const std::string& name, const Variant& value) {
    const auto& type = typeOf(described);
    // Text values get only the character check, never the range or entry checks below.
    if (value.holds<std::string>()) {
        return textMisfit(type, name, value.get<std::string>());
    }
    const auto number = value.number();
    // A value that is neither text nor a number passes every check.
    if (!number) {
        return {};
    }
    const auto shown = valueText(value);
    // A type without a code becomes -1, which reaches the default case and so only the range
    // check.
    switch (type.typeCode.value_or(-1)) {
        case host::typeEnumerated: {
            const bool isEntry = std::any_of(type.enums.begin(), type.enums.end(),
                                             [&](const auto& entry) { return entry.first == *number; });
            if (isEntry) {
                return {};
            }
            if (type.enums.empty()) {
                return "value of " + name + " cannot be " + shown + ": it has no entries with the device's settings";
            }
            return "value of " + name + " must be one of " + entriesText(type, "en") + ", not " + shown;
        }
        case host::typeBitEnumerated: {
            // The union of every entry's bits. Entries 1, 2 and 8 give 11; a given 4 leaves 4 &
            // ~11 = 4, which is not zero, so it is a misfit.
            std::int64_t bits = 0;
            for (const auto& entry : type.bitEnums) {
                bits |= entry.first;
            }
            const auto given = static_cast<std::int64_t>(*number);
            return (given & ~bits) == 0 ? std::string() : "value of " + name + " sets bits no entry has: " + shown;
        }
        case host::typeIndex: {
            // Without an index value list any number is accepted; with one, the number must equal
            // one of its entries.
            const auto indexes = std::static_pointer_cast<IndexValueList>(type.indexValues);
            if (!indexes || std::any_of(indexes->entries.begin(), indexes->entries.end(),
                                        [&](const Variant& index) { return index.number() == number; })) {
                return {};
            }
            return "value of " + name + " is no index of its array: " + shown;
        }
        default:
            break;
    }
    // A variable with no minimum or maximum takes any number.
    if (type.minValues.empty() && type.maxValues.empty()) {
        return {};
    }
    std::string ranges;
    // The value fits if any range holds it; a side whose bound is not a number is open. Ranges 0
    // to 10 and 20 to 30 with 15 given fail both and give "must be from 0 to 10 or from 20 to 30,
    // not 15".
    for (const auto& [range, lowest] : type.minValues) {
        const auto highest = type.maxValues.find(range);
        const auto low = lowest.number();
        const auto high = highest == type.maxValues.end() ? std::nullopt : highest->second.number();
        if ((!low || *number >= *low) && (!high || *number <= *high)) {
            return {};
        }
        ranges += (ranges.empty() ? "" : " or ") + std::string("from ") + displayedValue(described, lowest) + " to " +
                  (highest == type.maxValues.end() ? std::string("any") : displayedValue(described, highest->second));
    }
    return "value of " + name + " must be " + ranges + ", not " + shown;
}

// Runs each listed method in turn. An aborted one throws DeviceError and stops the rest, but the
// methods already run keep their effects. A null list runs nothing.
void runActions(Session& session, const Ref<host::IDDRefList>& actions, const std::string& role,
                const std::string& name, Dialog& dialog, Device& methodDevice) {
    const auto list = std::static_pointer_cast<RefList>(actions);
    if (!list) {
        return;
    }
    for (const auto& method : list->entries) {
        const auto run = runMethod(session, method->Name(), dialog, methodDevice);
        if (run["aborted"].get<bool>()) {
            throw DeviceError(method->Name() + ", the " + role + " action of " + name +
                              ", was aborted: nothing more is written");
        }
    }
}

// The names of `pending` that the write transaction sends, in their order.
std::vector<std::string> carriedOf(const DescribedTransaction& transaction, const std::vector<std::string>& pending) {
    // Keeps the pending order, not the order of the request fields, so the "where" text and the
    // outcome read as the user gave them.
    const auto names = sentVariables(transaction);
    std::vector<std::string> carried;
    std::copy_if(pending.begin(), pending.end(), std::back_inserter(carried),
                 [&](const auto& name) { return names.contains(name); });
    return carried;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// The union of what every plain read of the device carries; later used to limit both the values
// saved before writing and the read-back.
std::set<std::string> plainlyReadable(const DeviceSession& device) {
    std::set<std::string> names;
    for (const auto* transaction : device.plainReads()) {
        names.merge(carriedVariables(*transaction));
    }
    return names;
}

// The names that are valid now, among those a plain read carries.
std::set<std::string> readableNow(DeviceSession& device, const std::set<std::string>& names) {
    // A variable counts unless its validity is exactly host::False.
    const auto readable = plainlyReadable(device);
    std::set<std::string> valid;
    for (const auto& name : names) {
        if (readable.contains(name) && device.session().describeVariable(name)->get_Validity() != host::False) {
            valid.insert(name);
        }
    }
    return valid;
}

}  // namespace

// Greedy: each round takes the write that carries most of what is left, and on a tie the one that
// sends fewer variables in all. For [a,b,c] with T1={a,b,x}, T2={c}, T3={b,c}, round one ties T1
// and T3 at 2 and takes T3 (size 2); round two takes T1 for a. Sorting by first position then
// gives T1 (a at 0) before T3 (b at 1). Empty `names` gives an empty plan.
std::vector<const DescribedTransaction*> writePlan(const CommandCodec& codec, const std::vector<std::string>& names) {
    const auto writes = writeTransactions(codec);
    std::vector<std::pair<std::size_t, const DescribedTransaction*>> plan;  // first variable's position
    std::set<std::string> left(names.begin(), names.end());
    while (!left.empty()) {
        const DescribedTransaction* best = nullptr;
        std::size_t bestCount = 0;
        std::size_t bestSize = 0;
        for (const auto* transaction : writes) {
            const auto sent = sentVariables(*transaction);
            const auto count = static_cast<std::size_t>(
                std::count_if(left.begin(), left.end(), [&](const auto& name) { return sent.contains(name); }));
            // `count > 0` keeps a zero-count transaction from winning a tie. At equal size the
            // earlier transaction in codec order stays best.
            if (count > bestCount || (count == bestCount && count > 0 && sent.size() < bestSize)) {
                best = transaction;
                bestCount = count;
                bestSize = sent.size();
            }
        }
        // Reached only when no write carries any remaining name; the message names the
        // alphabetically first of them.
        if (best == nullptr) {
            throw BadInput("no write command carries " + *left.begin());
        }
        // Starts at names.size() and is lowered to the earliest position, in `names`, of the names
        // this transaction removes from `left`.
        std::size_t first = names.size();
        for (const auto& name : sentVariables(*best)) {
            if (left.erase(name) > 0) {
                first = std::min(first,
                                 static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin()));
            }
        }
        plan.emplace_back(first, best);
    }
    // The stable sort keeps the selection order for equal positions.
    std::stable_sort(plan.begin(), plan.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const DescribedTransaction*> ordered;
    ordered.reserve(plan.size());
    for (const auto& [position, transaction] : plan) {
        ordered.push_back(transaction);
    }
    return ordered;
}

namespace {

// The checks come in a fixed order: valid, writable, carried by a write command, then the value
// parses and fits. The first failure returns, so a variable that is both invalid and read-only
// reports only invalid.
ValueCheck checked(Session& session, const std::vector<const DescribedTransaction*>& writes, const std::string& name,
                   const std::function<Variant(const Variable&)>& parse) {
    const auto described = session.describeVariable(name);
    if (described->get_Validity() == host::False) {
        return {WriteFault::invalid, name + " is not valid with the device's current settings", {}};
    }
    if (!grants(*described, host::handlingWrite)) {
        return {WriteFault::notWritable, notWritable(session, name), {}};
    }
    if (std::none_of(writes.begin(), writes.end(),
                     [&](const auto* transaction) { return sentVariables(*transaction).contains(name); })) {
        return {WriteFault::noWriteCommand, "no write command carries " + name, {}};
    }
    ValueCheck check;
    try {
        // A parse failure becomes the reason instead of escaping, so every value's fault can be
        // gathered into one message.
        check.value = parse(*described);
        check.reason = misfit(*described, name, check.value);
    } catch (const BadInput& error) {
        check.reason = error.what();
    }
    check.fault = check.reason.empty() ? WriteFault::none : WriteFault::misfit;
    return check;
}

}  // namespace

ValueCheck checkValue(Session& session, const CommandCodec& codec, const std::string& name, const Variant& value) {
    // The value is taken as it is; only the misfit check applies to it.
    return checked(session, writeTransactions(codec), name, [&](const Variable&) { return value; });
}

std::vector<Variant> checkWrite(DeviceSession& device, const std::vector<WriteValue>& values) {
    return checkWrite(device.session(), device.codec(), values);
}

std::vector<Variant> checkWrite(Session& session, const CommandCodec& codec, const std::vector<WriteValue>& values) {
    const auto writes = writeTransactions(codec);
    std::vector<std::string> faults;
    std::vector<Variant> accepted;
    std::vector<std::tuple<Variable*, Variant, ValueState>> tentative;
    // Undoes the tentative edits newest first, putting back each variable's earlier value and
    // state.
    const auto restore = [&] {
        for (auto at = tentative.size(); at-- > 0;) {
            auto& [variable, value, state] = tentative[at];
            variable->value = value;
            variable->state = state;
        }
    };
    try {
        std::set<std::string> seen;
        for (const auto& [name, given] : values) {
            // A repeated name is reported once per repeat. Its first occurrence alone is checked
            // and edited in.
            auto& variable = session.variable(name);
            if (!seen.insert(name).second) {
                faults.push_back(name + " is given twice");
                continue;
            }
            const auto check =
                checked(session, writes, name, [&name = name, &given = given](const Variable& described) {
                    return toVariant(described, name, given);
                });
            if (check.fault != WriteFault::none) {
                faults.push_back(check.reason);
                continue;
            }
            // What follows is checked under this value, as the device will have it.
            tentative.emplace_back(&variable, variable.value, variable.state);
            variable.edit(check.value);
            accepted.push_back(check.value);
        }
    } catch (...) {
        restore();
        throw;
    }
    // Restores on success too, so the session keeps its values. When nothing fails, `accepted`
    // matches `values` index for index.
    restore();
    if (!faults.empty()) {
        std::string message;
        for (const auto& fault : faults) {
            message += (message.empty() ? "" : "; ") + fault;
        }
        // All faults join into one BadInput with "; " between them, before anything is sent.
        throw BadInput(message + " (nothing was written)");
    }
    return accepted;
}

SentWrite sendWrite(DeviceSession& device, const DescribedTransaction& transaction,
                    const std::vector<std::string>& pending) {
    SentWrite sent;
    sent.carried = carriedOf(transaction, pending);
    sent.where = "command " + std::to_string(transaction.command) + " (transaction " +
                 std::to_string(transaction.number) + ") writing " + joined(sent.carried);
    // The request is built from the session's current values, so the edits must be in before this
    // call.
    sent.reading = device.exchange(transaction.command, transaction.number);
    return sent;
}

WriteOutcome writeValues(DeviceSession& device, Device& methodDevice, Dialog& dialog,
                         const std::vector<WriteValue>& values) {
    // Throws before any check, edit or transaction happens.
    device.requireDescribedDevice("nothing is written to it");
    auto& session = device.session();
    const auto accepted = checkWrite(device, values);
    WriteOutcome outcome;
    std::set<std::string> written;
    for (const auto& value : values) {
        written.insert(value.name);
    }
    // Everything the write may change: what the refresh relations name for the written variables,
    // plus the written variables themselves.
    auto related = refreshedByWriting(session, written);
    related.insert(written.begin(), written.end());

    std::set<std::string> unread;
    // Reads the readable, valid values the host has not yet read, so that "before" holds the
    // device's values rather than unread ones.
    for (const auto& name : readableNow(device, related)) {
        if (session.variable(name).state == ValueState::unread) {
            unread.insert(name);
        }
    }
    device.read(device.readPlan(unread));
    std::map<std::string, Variant> before;
    for (const auto& name : plainlyReadable(device)) {
        if (related.contains(name)) {
            const auto& variable = session.variable(name);
            // An unread value is saved as an empty Variant, which differs from any value read back
            // and so shows as a change.
            before[name] = variable.state == ValueState::unread ? Variant() : variable.value;
        }
    }

    // What the device took, by the edit actions or by the write transactions.
    std::set<std::string> taken;
    try {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto& name = values[i].name;
            const auto described = session.describeVariable(name);
            runActions(session, described->preEdit, "pre-edit", name, dialog, methodDevice);
            // accepted[i] lines up with values[i] because checkWrite throws whenever any value is
            // rejected.
            session.variable(name).edit(accepted[i]);
            runActions(session, described->postEdit, "post-edit", name, dialog, methodDevice);
        }

        // What the edit actions left unedited, they sent themselves.
        std::vector<std::string> pending;
        for (const auto& value : values) {
            // A value still in the edited state is left to send; any other state means an edit
            // action already sent it, so the device counts as having taken it.
            if (session.variable(value.name).state == ValueState::edited) {
                pending.push_back(value.name);
            } else {
                taken.insert(value.name);
            }
        }
        // In the order given: what the device took, and why the rest did not go.
        const auto takenInOrder = [&] {
            outcome.written.clear();
            for (const auto& value : values) {
                if (taken.contains(value.name)) {
                    outcome.written.push_back(value.name);
                }
            }
        };
        // Values in the failing transaction get `whyCarried`, and every other value not taken gets
        // `whyRest`.
        const auto stopAt = [&](const std::vector<std::string>& carried, const std::string& whyCarried,
                                const std::string& whyRest) {
            takenInOrder();
            for (const auto& value : values) {
                if (!taken.contains(value.name)) {
                    const bool sent = std::find(carried.begin(), carried.end(), value.name) != carried.end();
                    outcome.notWritten.emplace_back(value.name, sent ? whyCarried : whyRest);
                }
            }
        };
        // checkWrite has already checked that some write carries each name, so the plan covers all
        // of `pending`.
        for (const auto* transaction : writePlan(device.codec(), pending)) {
            SentWrite sent;
            try {
                sent = sendWrite(device, *transaction, pending);
            } catch (const DeviceError& error) {
                // With no usable reply, the values this transaction carried may or may not have
                // reached the device.
                stopAt(carriedOf(*transaction, pending), std::string("not known whether written: ") + error.what(),
                       "not sent: the write before it got no usable reply");
                throw WriteStopped(error.what(), outcome);
            }
            // An error-class reply stops everything; the values it carried are marked refused with
            // the response code's text.
            if (sent.reading.meaning.responseClass == hart::ResponseClass::error) {
                const auto refusal = device.deviceName() + " refused " + sent.where + ": " + sent.reading.meaning.text;
                stopAt(sent.carried, "refused: " + sent.reading.meaning.text,
                       "not sent: the device refused the write before it");
                throw WriteRefused(refusal, outcome);
            }
            // A warning does not stop the write; its values still count as taken.
            if (sent.reading.meaning.responseClass == hart::ResponseClass::warning) {
                outcome.warnings.push_back(sent.where + ": " + sent.reading.meaning.text);
            }
            outcome.transactions.emplace_back(transaction->command, transaction->number);
            taken.insert(sent.carried.begin(), sent.carried.end());
        }
        takenInOrder();
        // Post-write actions run only for the values the device took, in the given order.
        for (const auto& name : outcome.written) {
            runActions(session, session.describeVariable(name)->postWrite, "post-write", name, dialog, methodDevice);
        }
    } catch (Interrupted& interruption) {
        std::vector<std::string> took;
        for (const auto& value : values) {
            if (taken.contains(value.name)) {
                took.push_back(value.name);
            }
        }
        interruption.addNote(took.empty() ? "none of the values had been written"
                                          : "the device took " + joined(took) + " before the interruption");
        throw;
    }

    // Reads back every related value that is still readable and valid.
    device.read(device.readPlan(readableNow(device, related)));
    // Only names with a saved "before" value can be reported, and only when it differs from the
    // read-back value.
    const auto report = [&](const std::string& name) {
        const auto& after = session.variable(name).value;
        if (const auto found = before.find(name); found != before.end() && found->second != after) {
            outcome.changed.push_back({name, found->second, after});
        }
    };
    // Written values are reported first in the given order, then other related values in name
    // order.
    for (const auto& name : outcome.written) {
        report(name);
    }
    for (const auto& name : related) {
        if (!written.contains(name)) {
            report(name);
        }
    }
    return outcome;
}

}  // namespace refhost
