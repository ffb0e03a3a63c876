/*
 * Runs the host's side of a session with one device. connect() sends command 0 at the short
 * polling address, records the identity, decides whether the device matches the description, and
 * from then on uses a long-form address. exchange(), fetch() and read() all go through
 * sendDescribed(), which connects when needed, refuses device-specific commands to a foreign
 * device and first pulls unread request values from the device. It then calls send(), which
 * retries and counts what crosses the link. notGiven_ is shared state: refused reads add to it,
 * replies that carry data clear it, and fetch() skips what it holds.
 */
#include "device/device_session.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "hart/bytes.hpp"
#include "refhost/bad_input.hpp"

namespace refhost {

namespace {

const std::string pollingAddressVariable = "polling_address";

constexpr std::string_view noAnswer = "no answer";
// Reply codes that send() treats as "wait and ask again" rather than as a failed try: they count
// against busyRepeats and give the try back.
constexpr std::uint8_t busy = 32;
constexpr std::uint8_t delayedResponseInitiated = 33;
constexpr std::uint8_t delayedResponseRunning = 34;

// Returns the first non-constant reply field bound to the named variable. A field with no number
// gives 0. A missing field throws, which makes connect() fail without setting connected_.
std::int32_t fieldValue(const ReplyReading& reading, const std::string& name) {
    for (const auto& field : reading.fields) {
        if (!field.field->isConstant && field.field->variable == name) {
            return static_cast<std::int32_t>(field.value.number().value_or(0));
        }
    }
    throw DeviceError("the reply to command 0 carries no " + name);
}

// The description's identity comes from the variable type's enumeration: exactly one entry is
// taken as the value the description is for. Any other count gives -1, and connect() compares the
// device's answer against that. The reference dynamic_cast throws std::bad_cast for a type that is
// not a VariableType.
std::int32_t onlyEntry(const Session& session, const std::string& name) {
    const auto& type = dynamic_cast<const VariableType&>(*session.variable(name).type);
    return type.enums.size() == 1 ? type.enums.front().first : -1;
}

std::string refusal(const DescribedTransaction& transaction, const ReplyReading& reading) {
    return "the device refused command " + std::to_string(transaction.command) + " (transaction " +
           std::to_string(transaction.number) + "): " + reading.meaning.text;
}

}  // namespace

// Adds frame bytes both ways and the preamble characters, then converts to seconds. Example: 20
// request bytes, 25 reply bytes and 10 preambles make 55 characters, and 55 * 11 / 1200 ≈ 0.504 s.
double wireSeconds(const ExchangeCounts& counts) {
    constexpr double bitsPerCharacter = 11;
    constexpr double bitsPerSecond = 1200;
    return static_cast<double>(counts.requestBytes + counts.replyBytes + counts.preambles) * bitsPerCharacter /
           bitsPerSecond;
}

std::string describe(const DeviceIdentity& identity) {
    return "manufacturer " + hart::hexNumber(static_cast<std::uint32_t>(identity.manufacturerId), 2) +
           ", device type " + hart::hexNumber(static_cast<std::uint32_t>(identity.deviceType), 2) + ", device id " +
           hart::hexNumber(static_cast<std::uint32_t>(identity.deviceId), 6);
}

// address_ starts as the short-form polling address; connect() replaces it with the long form
// built from the device's identity.
DeviceSession::DeviceSession(Session& session, devicelink::Transport& transport, std::uint8_t pollingAddress,
                             RetryPolicy policy, Clock clock)
    : session_(session),
      transport_(transport),
      pollingAddress_(pollingAddress),
      policy_(policy),
      clock_(std::move(clock)),
      codec_(session),
      address_(hart::Address::shortForm(pollingAddress)) {
    // These two fields are all that connect() compares; the other identity fields of
    // describedIdentity_ stay 0.
    describedIdentity_.manufacturerId = onlyEntry(session, "manufacturer_id");
    describedIdentity_.deviceType = onlyEntry(session, "device_type");
    // A description default is no value of the device's; an edit made before attaching stays the host's.
    for (const auto& name : readable()) {
        auto& variable = session.variable(name);
        if (variable.state != ValueState::edited) {
            variable.state = ValueState::unread;
        }
        variable.source = this;
    }
}

// Detaches only variables still pointing at this session, so a variable whose source has since
// been set to something else is left alone.
DeviceSession::~DeviceSession() {
    for (const auto& item : session_.model.items().inOrder()) {
        if (auto* variable = dynamic_cast<Variable*>(item->VariableView().get());
            variable != nullptr && variable->source == this) {
            variable->source = nullptr;
        }
    }
}

// Passes false, so the device-specific plain reads count too, whatever device answered; set::merge
// moves only names not already present.
std::set<std::string> DeviceSession::readable() const {
    std::set<std::string> names;
    for (const auto* transaction : plainReadsOf(codec_, false)) {
        names.merge(carriedVariables(*transaction));
    }
    return names;
}

std::vector<const DescribedTransaction*> DeviceSession::plainReads() const {
    return plainReadsOf(codec_, connected_ && !described_);
}

// names is a copy that shrinks as reads are chosen, so the second take() is asked only for what
// the first left. Example: for {a, b, c} on a foreign device, if a universal read carries a, the
// full set of plain reads is then asked only for b and c.
std::vector<const DescribedTransaction*> DeviceSession::readPlan(std::set<std::string> names) const {
    std::vector<const DescribedTransaction*> plan;
    const auto take = [&](const std::vector<const DescribedTransaction*>& reads) {
        for (const auto* read : fewestCovering(reads, names)) {
            for (const auto& name : carriedVariables(*read)) {
                names.erase(name);
            }
            plan.push_back(read);
        }
    };
    // A device of another make gets the universal reads first; what only a device-specific read
    // carries stays in the plan, for exchange() to refuse naming both identities.
    if (connected_ && !described_) {
        take(plainReadsOf(codec_, true));
    }
    take(plainReadsOf(codec_, false));
    if (!names.empty()) {
        // Names a leftover in set order, which is alphabetical rather than the order asked.
        throw BadInput("no read command carries " + shownText(*names.begin()));
    }
    return plan;
}

// A refusal only becomes a note; exchange() still throws when no usable reply comes at all, which
// ends the whole plan.
void DeviceSession::read(const std::vector<const DescribedTransaction*>& plan) {
    for (const auto* transaction : plan) {
        if (const auto reading = exchange(transaction->command, transaction->number); !reading.carriesData) {
            noteNotGiven(*transaction, refusal(*transaction, reading));
        }
    }
}

// Only values still unread are noted, so an edited or already current variable gets no reason.
// emplace keeps an existing reason rather than overwriting it.
void DeviceSession::noteNotGiven(const DescribedTransaction& transaction, const std::string& why) {
    for (const auto& carried : carriedVariables(transaction)) {
        if (session_.variable(carried).state == ValueState::unread) {
            notGiven_.emplace(carried, why);
        }
    }
}

void DeviceSession::fetch(const std::string& name) {
    if (notGiven_.contains(name) || unfetched_.contains(name)) {
        return;  // asking again would only repeat what the device said; or nobody needs it
    }
    auto& variable = session_.variable(name);
    if (!connected_) {
        connect();
    }
    // The read that carries it and most other unread values. A device of another make answers the
    // universal reads only; what no universal read carries stays the host's.
    std::set<std::string> unread;
    // The unread values within reach are passed to fewestCovering() so it can prefer the read that
    // brings in the most of them at once.
    for (const auto* read : plainReads()) {
        for (const auto& carried : carriedVariables(*read)) {
            if (session_.variable(carried).state == ValueState::unread) {
                unread.insert(carried);
            }
        }
    }
    // Called after connect(), so plainReads() already knows whether the device is the described
    // one.
    const auto plan = fewestCovering(plainReads(), {name}, unread);
    // No plan means no plain read reachable on this device carries the name. Marking it current
    // keeps the host's value and stops later reads from fetching it again.
    if (plan.empty()) {
        notGiven_.emplace(name, "the device (" + describe(identity_) +
                                    ") is not the one this description is for, and no universal command carries it");
        variable.state = ValueState::current;
        return;
    }
    // One name needs one read, so only the first transaction of the plan is used.
    const auto* transaction = plan.front();
    try {
        if (const auto reading = fetchWith(*transaction); !reading.carriesData) {
            noteNotGiven(*transaction, refusal(*transaction, reading));
        }
    } catch (const NoAnswer&) {
        throw;  // a device that has gone silent ends the operation whatever it was
    } catch (const DeviceError& error) {
        // This branch also catches LinkLost and the DeviceError thrown by fail(). Under
        // leaveUnread, each becomes a note on every unread value the read carries.
        if (fetchFailure_ == FetchFailure::raise) {
            throw;
        }
        noteNotGiven(*transaction, error.what());
    }
}

// storeReply() overwrites whatever the reply carries, host edits included. The edited values are
// captured before the send and put back with edit() afterwards, so they remain edits waiting to be
// written.
ReplyReading DeviceSession::fetchWith(const DescribedTransaction& transaction) {
    std::vector<std::pair<Variable*, Variant>> edits;
    for (const auto& carried : carriedVariables(transaction)) {
        if (auto& other = session_.variable(carried); other.state == ValueState::edited) {
            edits.emplace_back(&other, other.value);
        }
    }
    const auto answer = sendDescribed(transaction);
    auto reading =
        codec_.storeReply(transaction, answer.reading.responseCode, answer.reading.deviceStatus, answer.data);
    for (const auto& [other, edited] : edits) {
        other->edit(edited);
    }
    return reading;
}

std::string DeviceSession::deviceName() const {
    return transport_.name() + " address " + std::to_string(pollingAddress_);
}

// Uses the first transaction number that command 0 has in the description. It is sent to the
// short-form address explicitly because address_ becomes long-form only at the end.
void DeviceSession::connect() {
    const auto numbers = codec_.transactionNumbers(0);
    if (numbers.empty()) {
        throw DeviceError("the description has no command 0 to identify " + deviceName() + " with");
    }
    const auto& transaction = codec_.transaction(0, numbers.front());
    const auto answer = send(transaction, hart::Address::shortForm(pollingAddress_));
    const auto& reading = answer.reading;
    if (!reading.carriesData) {
        // fail() throws, so the identity is never taken from a refused reply.
        fail(transaction, "the device refused it: " + reading.meaning.text);
    }
    identity_.manufacturerId = fieldValue(reading, "manufacturer_id");
    identity_.deviceType = fieldValue(reading, "device_type");
    identity_.deviceId = fieldValue(reading, "device_id");
    identity_.universalRevision = fieldValue(reading, "universal_revision");
    identity_.transmitterRevision = fieldValue(reading, "transmitter_revision");
    identity_.softwareRevision = fieldValue(reading, "software_revision");
    identity_.hardwareRevision = fieldValue(reading, "hardware_revision");
    // The count used for wire-time accounting is kept within the frame limits. The transport gets
    // the device's own value, only floored at 0.
    devicePreambles_ =
        std::clamp<long>(fieldValue(reading, "request_preambles"), static_cast<long>(hart::minimumPreambles),
                         static_cast<long>(hart::maximumPreambles));
    // Only manufacturer and device type decide the match; device id and revisions may differ.
    described_ = identity_.manufacturerId == describedIdentity_.manufacturerId &&
                 identity_.deviceType == describedIdentity_.deviceType;
    // A foreign device's reply is not stored, so its fields cannot overwrite the session's values
    // under a description meant for another device.
    if (described_) {
        codec_.storeReply(transaction, reading.responseCode, reading.deviceStatus, answer.data);
    }
    // The long address keeps only the low 6 bits of the manufacturer id: for example, 0x26 stays
    // 0x26, while 0x45 becomes 0x05.
    address_ = hart::Address::longForm(static_cast<std::uint8_t>(identity_.manufacturerId & 0x3F),
                                       static_cast<std::uint8_t>(identity_.deviceType),
                                       static_cast<std::uint32_t>(identity_.deviceId));
    transport_.setRequestPreambles(address_,
                                   static_cast<std::size_t>(std::max(fieldValue(reading, "request_preambles"), 0)));
    // The device answered command 0 at its polling address: that is the address it holds.
    if (session_.model.items().find(pollingAddressVariable, host::kindVariable) != nullptr) {
        session_.variable(pollingAddressVariable).hold(static_cast<std::int32_t>(pollingAddress_));
    }
    // Set last, so any throw above leaves the session unconnected and the next operation tries
    // command 0 again.
    connected_ = true;
}

// The polling address never comes from a plain read; it counts as given once command 0 was
// answered there.
bool DeviceSession::gave(const std::string& name) const {
    if (name == pollingAddressVariable) {
        return connected_;
    }
    return !notGiven_.contains(name) && readable().contains(name) &&
           session_.variable(name).state == ValueState::current;
}

// Unlike fetchWith(), the reply is stored over any host edits it carries, because the host asked
// for this exchange.
ReplyReading DeviceSession::exchange(int command, int transaction) {
    const auto& described = codec_.transaction(command, transaction);
    const auto answer = sendDescribed(described);
    auto reading = codec_.storeReply(described, answer.reading.responseCode, answer.reading.deviceStatus, answer.data);
    if (reading.carriesData) {
        for (const auto& carried : carriedVariables(described)) {
            notGiven_.erase(carried);
        }
    }
    // Any reply not in the error class counts as taken, which arms send()'s restart handling after
    // a write.
    if (reading.meaning.responseClass != hart::ResponseClass::error) {
        justWrote_ = described.operation == host::operationWrite;
        // What the device took is no edit of the host's any more.
        for (const auto& field : described.request.fields) {
            if (!field.isConstant) {
                session_.variable(field.variable).hold(session_.variable(field.variable).value);
            }
        }
    }
    return reading;
}

void DeviceSession::requireDescribedDevice(const std::string& refused) {
    if (!connected_) {
        connect();
    }
    if (!described_) {
        throw DeviceError(
            deviceName() + " is " + describe(identity_) + ", not the device this description is for (" +
            "manufacturer " + hart::hexNumber(static_cast<std::uint32_t>(describedIdentity_.manufacturerId), 2) +
            ", device type " + hart::hexNumber(static_cast<std::uint32_t>(describedIdentity_.deviceType), 2) +
            "): " + refused);
    }
}

// Commands below 32 go to any device. Anything else first needs the identity check, which throws
// for a foreign device.
DeviceSession::Answer DeviceSession::sendDescribed(const DescribedTransaction& transaction) {
    if (!connected_) {
        connect();
    }
    if (!isUniversal(transaction.command)) {
        requireDescribedDevice("command " + std::to_string(transaction.command) + " is not sent to it");
    }
    std::set<std::string> sent;
    for (const auto& field : transaction.request.fields) {
        if (!field.isConstant) {
            sent.insert(field.variable);
        }
    }
    // An unread value comes from the device first, from the read that carries just what this request sends.
    for (const auto& name : sent) {
        if (session_.variable(name).state != ValueState::unread) {
            continue;
        }
        const auto reads = plainReads();
        // Looks for a read whose reply data after the status, excluding constant and info fields,
        // is exactly the set this request sends. Example: a request sending {unit, value} uses a
        // read that replies with just unit and value.
        const auto twin = std::find_if(reads.begin(), reads.end(), [&](const auto* read) {
            std::set<std::string> data;  // what the reply carries after its status
            for (auto field = read->reply.fields.begin() + hart::statusSize; field != read->reply.fields.end();
                 ++field) {
                if (!field->isConstant && !field->info) {
                    data.insert(field->variable);
                }
            }
            return data == sent;
        });
        // fetchWith() keeps only edited values, so every non-unread value is saved with its state
        // and put back after the fetch; the request then sends what the host held.
        if (twin != reads.end()) {
            // The values the host holds for this request are what it sends, not what the device has.
            std::vector<std::tuple<Variable*, Variant, ValueState>> held;
            for (const auto& other : sent) {
                if (auto& variable = session_.variable(other); variable.state != ValueState::unread) {
                    held.emplace_back(&variable, variable.value, variable.state);
                }
            }
            // Once the twin is stored, the other sent names are no longer unread, so later turns
            // of the loop skip them.
            if (const auto reading = fetchWith(**twin); !reading.carriesData) {
                fail(**twin, "the device refused it while " + name + " was read: " + reading.meaning.text);
            }
            for (const auto& [variable, value, state] : held) {
                variable->value = value;
                variable->state = state;
            }
        } else {
            // With no twin, the value is read through the session and discarded; whatever that
            // read causes for an unread variable happens there.
            static_cast<void>(session_.value(name));
        }
    }
    return send(transaction, address_);
}

DeviceSession::Answer DeviceSession::send(const DescribedTransaction& transaction, const hart::Address& address) {
    // Taken before the loop, because any reply clears justWrote_ below.
    const bool mayRestart = justWrote_ && connected_ && address == address_;
    std::string fault;
    int tries = 0;
    int repeats = 0;
    ++counts_.transactions;
    // tries counts sends that failed or were answered; a busy reply gives its try back. Example:
    // with tries = 3, two silences and then an answer leave three tries spent and retries at 2.
    while (tries < policy_.tries) {
        if (tries > 0 || repeats > 0) {
            ++counts_.retries;
        }
        ++tries;
        const auto request = codec_.requestFrame(transaction, address);
        counts_.requestBytes += static_cast<long>(hart::encodeFrame(request).size());
        counts_.preambles += devicePreambles_;
        std::optional<hart::Bytes> bytes;
        try {
            // A broken link is not retried: it ends the operation at once as LinkLost.
            bytes = transport_.exchange(request, policy_.timeout);
        } catch (const devicelink::LinkError& error) {
            throw LinkLost(std::string(error.what()) + " (command " + std::to_string(transaction.command) +
                           ", transaction " + std::to_string(transaction.number) + ")");
        }
        if (!bytes) {
            fault = std::string(noAnswer);
            continue;
        }
        justWrote_ = false;  // the device answers: it is not restarting
        counts_.replyBytes += static_cast<long>(bytes->size());
        counts_.preambles += devicePreambles_;
        hart::Frame reply;
        try {
            reply = hart::decodeFrame(*bytes, hart::Medium::ip);
        } catch (const hart::FrameError& error) {
            fault = std::string("an unreadable reply (") + error.what() + ")";
            continue;
        }
        if (const auto mismatch = hart::replyMismatch(request, reply)) {
            fault = "a reply to another request (" + *mismatch + ")";
            continue;
        }
        if (hart::isCommunicationError(reply.responseCode)) {
            fault = "a communication error (" + hart::responseMeaning(reply.responseCode, {}).text + ")";
            continue;
        }
        ReplyReading reading;
        try {
            reading = CommandCodec::readReply(transaction, reply.responseCode, reply.deviceStatus, reply.data);
        } catch (const ReplyError& error) {
            fault = std::string("an unreadable reply (") + error.what() + ")";
            continue;
        }
        // Checked only after the reply has been decoded and matched. With busyRepeats = 20, the
        // 21st busy reply fails the request.
        if (reply.responseCode == busy || reply.responseCode == delayedResponseInitiated ||
            reply.responseCode == delayedResponseRunning) {
            if (++repeats > policy_.busyRepeats) {
                fail(transaction, "the device stayed busy (" + reading.meaning.text + ") after " +
                                      std::to_string(policy_.busyRepeats) + " repeats");
            }
            --tries;
            clock_.sleep(policy_.busyWait);
            continue;
        }
        return {std::move(reading), std::move(reply.data)};
    }
    const auto message = fault + " from " + deviceName() + " to command " + std::to_string(transaction.command) +
                         " (transaction " + std::to_string(transaction.number) + ") after " + std::to_string(tries) +
                         (tries == 1 ? " try" : " tries");
    // Only a final silence may mean a restart; every other last fault throws DeviceError.
    if (fault == noAnswer) {
        if (mayRestart) {
            // Until the device answers or its restart time has passed, it may still be restarting: a wait that
            // is interrupted leaves that for the exchanges of the clean-up.
            const bool back = awaitRestart();
            // Cleared before the retry so the recursive send() computes mayRestart as false, which
            // allows at most one restart wait per write.
            justWrote_ = false;
            if (back) {
                // The recursive call counts the transaction again; this decrement keeps it at one.
                // awaitRestart() counted its own command 0 polls separately.
                --counts_.transactions;  // the same request once more, after the restart
                counts_.retries += 1;
                return send(transaction, address);
            }
        }
        throw NoAnswer(message);
    }
    throw DeviceError(message);
}

// Polls with command 0 at the long address, built once. Returns false when the description has no
// command 0, the link breaks, or the deadline passes.
bool DeviceSession::awaitRestart() {
    const auto numbers = codec_.transactionNumbers(0);
    if (numbers.empty()) {
        return false;
    }
    const auto request = codec_.requestFrame(codec_.transaction(0, numbers.front()), address_);
    const auto requestSize = static_cast<long>(hart::encodeFrame(request).size());
    const auto deadline = clock_.now() + policy_.restartWait;
    ++counts_.transactions;
    // The first poll is always sent, even with a zero restartWait; each later one counts as a
    // retry.
    for (bool first = true;; first = false) {
        counts_.retries += first ? 0 : 1;
        counts_.requestBytes += requestSize;
        counts_.preambles += devicePreambles_;
        std::optional<hart::Bytes> bytes;
        try {
            bytes = transport_.exchange(request, policy_.timeout);
        } catch (const devicelink::LinkError&) {
            return false;
        }
        if (bytes) {
            counts_.replyBytes += static_cast<long>(bytes->size());
            counts_.preambles += devicePreambles_;
            try {
                const auto reply = hart::decodeFrame(*bytes, hart::Medium::ip);
                // A mismatched reply or a communication error counts as not back yet, and polling
                // continues.
                if (!hart::replyMismatch(request, reply) && !hart::isCommunicationError(reply.responseCode)) {
                    return true;
                }
            } catch (const hart::FrameError&) {
                // A garbled answer still says the device is back; the next poll gets a clean one.
            }
        }
        // Checked only after a poll, so a poll that times out can run past the deadline by up to
        // timeout.
        if (clock_.now() >= deadline) {
            return false;
        }
        clock_.sleep(policy_.restartPoll);
    }
}

void DeviceSession::fail(const DescribedTransaction& transaction, const std::string& reason) const {
    throw DeviceError(deviceName() + ", command " + std::to_string(transaction.command) + " (transaction " +
                      std::to_string(transaction.number) + "): " + reason);
}

// Checks validity first, then reads everything wanted with one plan, then moves any name the
// device refused into notRead.
VariablesRead readVariables(DeviceSession& device, const std::vector<std::string>& names,
                            const std::map<std::string, std::string>& along) {
    auto& session = device.session();
    VariablesRead result;
    // What the validity checks already fetched is not read twice.
    std::set<std::string> wanted;
    // Only unread values join the plan; values already current are not read again.
    const auto want = [&](const std::string& name) {
        if (session.variable(name).state == ValueState::unread) {
            wanted.insert(name);
        }
    };
    for (const auto& name : names) {
        // Validity alone: the whole description would evaluate the handling too, and with it the access code.
        host::Ref<host::IDDVariable> probe = session.model.objects().newVariable();
        // Only a definite False skips the name; any other result reads it.
        if (session.dataModel().ComputeVarValidity(session.kernel, session.model, name, probe) == host::False) {
            result.notRead.emplace(name, "not valid with the device's current settings");
            continue;
        }
        result.read.push_back(name);
        want(name);
        if (const auto other = along.find(name); other != along.end()) {
            want(other->second);
        }
    }
    // readPlan() throws BadInput if any wanted name, along names included, has no plain read.
    device.read(device.readPlan(wanted));
    // Any reason in notGiven() moves the name to notRead, including one noted by an earlier
    // operation in the session. A refused along variable does not remove its name.
    std::erase_if(result.read, [&](const std::string& name) {
        const auto refused = device.notGiven().find(name);
        if (refused == device.notGiven().end()) {
            return false;
        }
        result.notRead.emplace(name, refused->second);
        return true;
    });
    return result;
}

}  // namespace refhost
