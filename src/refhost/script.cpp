/*
 * Checks a method-run script and plays its answers back to a run. Script::parse checks every entry
 * through Entry, which names the place of a fault ("device[1].transmitter_status") and throws
 * ScriptError. ScriptedDialog and ScriptedDevice hand out their answers strictly in order, each
 * with a counter, used_, that names the answer in errors and that finish compares with the count
 * at the end. runScript puts the script's values into the session, runs the method, then checks
 * the dialog for leftovers before the device.
 */
#include "refhost/script.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "refhost/bad_input.hpp"

namespace refhost {
namespace {

using json = nlohmann::json;

// These are the six operations a "dialog" answer may name, matched by exact text.
constexpr std::array dialogOps{"Acknowledge",      "Delay",         "DisplayResponseStatus", "SelectFromList",
                               "GetLocalVarValue", "GetDevVarValue"};

// One entry of the script under check, named as in the script ("dialog[2]").
class Entry {
public:
    // Entry keeps a reference to the JSON, so it must not outlive the document it was made from.
    Entry(const json& value, std::string where) : value_(value), where_(std::move(where)) {
        if (!value_.is_object()) {
            fail("must be a JSON object, not " + value_.dump());
        }
    }

    [[noreturn]] void fail(const std::string& what) const { throw ScriptError(where_ + ": " + what); }

    void allowOnly(const std::set<std::string>& keys) const {
        for (const auto& [key, unused] : value_.items()) {
            if (!keys.contains(key)) {
                fail("unknown key " + quotedText(key));
            }
        }
    }

    [[nodiscard]] bool has(const char* key) const { return value_.contains(key); }
    [[nodiscard]] const json& at(const char* key) const { return value_.at(key); }

    // An absent flag reads as false, so "abort" need only appear when true.
    bool flag(const char* key) const {
        if (!has(key)) {
            return false;
        }
        if (!at(key).is_boolean()) {
            fail(std::string("\"") + key + "\" must be true or false");
        }
        return at(key).get<bool>();
    }

    // Example for std::uint8_t: 255 fits; 256 and -1 fail, and so does 1.5, which is neither
    // unsigned nor integer. The message gives the range as 0 to 255, since to_string sees the
    // promoted value.
    template <class Int>
    Int integer(const char* key, Int fallback) const {
        if (!has(key)) {
            return fallback;
        }
        const auto& value = at(key);
        // An unsigned JSON number above the signed range reads as a negative one: compare it as unsigned.
        const bool fits =
            value.is_number_unsigned()
                ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())
                : value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<Int>::min() &&
                      value.get<std::int64_t>() <= std::numeric_limits<Int>::max();
        if (!fits) {
            fail(std::string("\"") + key + "\" must be an integer from " +
                 std::to_string(std::numeric_limits<Int>::min()) + " to " +
                 std::to_string(std::numeric_limits<Int>::max()) + ", not " + value.dump());
        }
        // Once the range check passes, reading as int64 is exact for the integer types used here,
        // unsigned ones included.
        return static_cast<Int>(value.get<std::int64_t>());
    }

private:
    const json& value_;
    std::string where_;
};

Script::DialogAnswer parseDialogAnswer(const json& value, std::size_t index) {
    const Entry entry(value, "dialog[" + std::to_string(index) + "]");
    if (!entry.has("op") || !entry.at("op").is_string()) {
        entry.fail("needs \"op\", the operation it answers");
    }
    Script::DialogAnswer answer;
    answer.op = entry.at("op").get<std::string>();
    if (std::find(dialogOps.begin(), dialogOps.end(), answer.op) == dialogOps.end()) {
        entry.fail(quotedText(answer.op) +
                   " is no operation that waits for the user (Acknowledge, Delay, DisplayResponseStatus, "
                   "SelectFromList, GetLocalVarValue, GetDevVarValue)");
    }
    // Any op may abort, and an aborting answer needs no result or value below.
    answer.abort = entry.flag("abort");
    if (answer.op == "SelectFromList") {
        entry.allowOnly({"op", "abort", "result"});
        if (!answer.abort && !entry.has("result")) {
            entry.fail("SelectFromList needs \"result\", the chosen 0-based index");
        }
        // A missing result can only happen when aborting, and then the 0 is never used.
        answer.result = entry.integer<std::int32_t>("result", 0);
    } else if (answer.op == "GetLocalVarValue") {
        entry.allowOnly({"op", "abort", "result", "value"});
        answer.result = entry.integer<std::int32_t>("result", 0);
        if (entry.has("value")) {
            answer.value = entry.integer<std::int32_t>("value", 0);
        } else if (!answer.abort && answer.result == 0) {
            entry.fail("GetLocalVarValue needs \"value\", the number entered");
        }
    } else if (answer.op == "GetDevVarValue") {
        entry.allowOnly({"op", "abort", "value"});
        if (entry.has("value")) {
            if (!entry.at("value").is_number() && !entry.at("value").is_string()) {
                entry.fail("\"value\" must be a number or a text");
            }
            // The value stays JSON, number or text, until the run's store callback converts it.
            answer.value = entry.at("value");
        } else if (!answer.abort) {
            entry.fail("GetDevVarValue needs \"value\", the value entered");
        }
    } else {
        entry.allowOnly({"op", "abort"});
    }
    return answer;
}

// The status keys an exchange shares with its transmitter-status exchange.
ExchangeStatus parseExchangeStatus(const Entry& entry) {
    ExchangeStatus status;
    status.answered = !entry.flag("no_answer");
    // With no_answer nothing came back, so a status key or reply beside it is refused, and
    // response code and device status stay 0.
    if (!status.answered && (entry.has("response_code") || entry.has("device_status") || entry.has("reply") ||
                             entry.has("transmitter_status"))) {
        entry.fail("an exchange with \"no_answer\" has no response code, device status, reply or transmitter status");
    }
    status.responseCode = entry.integer<std::uint8_t>("response_code", 0);
    status.deviceStatus = entry.integer<std::uint8_t>("device_status", 0);
    return status;
}

Script::DeviceAnswer parseDeviceAnswer(const json& value, std::size_t index) {
    const auto where = "device[" + std::to_string(index) + "]";
    const Entry entry(value, where);
    entry.allowOnly(
        {"command", "transaction", "response_code", "device_status", "reply", "no_answer", "transmitter_status"});
    if (!entry.has("command")) {
        entry.fail("needs \"command\", the command number the body sends");
    }
    Script::DeviceAnswer answer;
    // Example: {"command": 48} gives command 48, no transaction, answered, and response code and
    // device status 0.
    answer.command = entry.integer<std::int16_t>("command", 0);
    if (entry.has("transaction")) {
        answer.transaction = entry.integer<std::int16_t>("transaction", 0);
    }
    // Only the DeviceAnswer base is assigned, and it must be in place before moreStatusAvailable
    // below is asked about it.
    static_cast<ExchangeStatus&>(answer) = parseExchangeStatus(entry);
    if (entry.has("reply")) {
        if (!entry.at("reply").is_object()) {
            entry.fail("\"reply\" must be a JSON object of variable values");
        }
        for (const auto& [name, replyValue] : entry.at("reply").items()) {
            // The second member is left empty here, while Script::parse gives top-level values
            // "script values".
            answer.reply[name] = {replyValue, ""};
        }
    }
    if (entry.has("transmitter_status")) {
        if (!answer.moreStatusAvailable()) {
            entry.fail(
                "\"transmitter_status\" answers the read of more status, which this answer does not announce "
                "(device status bit 0x10, without a communication error)");
        }
        // The nested object is checked as an entry of its own, and its errors name it as
        // device[N].transmitter_status.
        const Entry transmitter(entry.at("transmitter_status"), where + ".transmitter_status");
        transmitter.allowOnly({"response_code", "device_status", "no_answer"});
        // allowOnly has already refused reply and transmitter_status here, so this status can nest
        // no further.
        answer.transmitterStatus = parseExchangeStatus(transmitter);
    }
    return answer;
}

std::string exchangeText(std::int16_t command, std::optional<std::int16_t> transaction) {
    return "command " + std::to_string(command) +
           (transaction ? " transaction " + std::to_string(*transaction) : std::string(" without transaction"));
}

// The call as an error message names it: its index in "calls" and how it reads (long prompts cut).
std::string callText(const CallSite& site) {
    constexpr std::size_t longest = 100;
    // Example: a 150-character call keeps its first 100 characters and ends in "...)", 104 in all;
    // one of 100 or fewer stays whole.
    const auto call = site.call.size() > longest ? site.call.substr(0, longest) + "...)" : site.call;
    return "calls[" + std::to_string(site.index) + "] " + call;
}

}  // namespace

Script Script::parse(const json& document) {
    if (!document.is_object()) {
        throw ScriptError(R"(a script must be a JSON object with "values", "dialog" and "device")");
    }
    Script script;
    // Keys are handled in the object's order; an absent key leaves its part empty.
    for (const auto& [key, value] : document.items()) {
        if (key == "values") {
            if (!value.is_object()) {
                throw ScriptError("script \"values\" must be a JSON object of variable values");
            }
            for (const auto& [name, variableValue] : value.items()) {
                script.values[name] = {variableValue, "script values"};
            }
        } else if (key == "dialog" || key == "device") {
            if (!value.is_array()) {
                throw ScriptError("script \"" + key + "\" must be a JSON array of answers");
            }
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (key == "dialog") {
                    script.dialog.push_back(parseDialogAnswer(value[i], i));
                } else {
                    script.device.push_back(parseDeviceAnswer(value[i], i));
                }
            }
        } else {
            throw ScriptError("unknown script key " + quotedText(key) +
                              R"( (a script has "values", "dialog", "device"))");
        }
    }
    return script;
}

// ---- dialog -------------------------------------------------------------------

const Script::DialogAnswer& ScriptedDialog::next(const CallSite& site, const char* op) {
    // Reaching the size means the run asked for more answers than the script holds.
    if (used_ == answers_.size()) {
        throw ScriptError(callText(site) + ": the script has no dialog answer left (it has " +
                          std::to_string(answers_.size()) + ")");
    }
    const auto& answer = answers_[used_];
    // A mismatch throws without advancing, naming the answer that stood next and the operation it
    // was written for.
    if (answer.op != op) {
        throw ScriptError(callText(site) + ": dialog[" + std::to_string(used_) + "] answers " + answer.op);
    }
    // used_ advances only after a match, so the callers below name the answer they got as used_ -
    // 1.
    ++used_;
    return answer;
}

bool ScriptedDialog::acknowledge(const CallSite& site, const std::string& /*prompt*/) {
    return !next(site, "Acknowledge").abort;
}

bool ScriptedDialog::delay(const CallSite& site, std::int32_t /*seconds*/, const std::string& /*prompt*/) {
    return !next(site, "Delay").abort;
}

bool ScriptedDialog::displayResponseStatus(const CallSite& site, std::int16_t /*command*/,
                                           std::int16_t /*responseCode*/) {
    return !next(site, "DisplayResponseStatus").abort;
}

std::optional<std::int32_t> ScriptedDialog::selectFromList(const CallSite& site, const std::string& /*prompt*/,
                                                           const std::vector<std::string>& options) {
    const auto& answer = next(site, "SelectFromList");
    if (answer.abort) {
        return std::nullopt;
    }
    // The sign is checked before the cast, so a negative choice cannot wrap to a huge size.
    // Example: three options accept 0 to 2, and 3 fails.
    if (answer.result < 0 || static_cast<std::size_t>(answer.result) >= options.size()) {
        throw ScriptError(callText(site) + ": dialog[" + std::to_string(used_ - 1) + "] chooses " +
                          std::to_string(answer.result) + ", but the list has " + std::to_string(options.size()) +
                          " options (0-based)");
    }
    return answer.result;
}

std::optional<Dialog::LocalInput> ScriptedDialog::getLocalValue(const CallSite& site, const std::string& /*prompt*/,
                                                                std::int32_t /*current*/) {
    const auto& answer = next(site, "GetLocalVarValue");
    if (answer.abort) {
        return std::nullopt;
    }
    LocalInput input{answer.result, std::nullopt};
    if (answer.value) {
        input.value = answer.value->get<std::int32_t>();
    }
    return input;
}

bool ScriptedDialog::getDeviceValue(const CallSite& site, const std::string& /*prompt*/,
                                    const std::string& /*variable*/, const StoreValue& store) {
    const auto& answer = next(site, "GetDevVarValue");
    if (answer.abort) {
        return false;
    }
    try {
        // The value is present, since parsing required it for every GetDevVarValue that does not
        // abort. A BadInput from the store, ScriptError included, comes back as a ScriptError
        // naming the call and the answer.
        store(*answer.value);
    } catch (const BadInput& error) {
        throw ScriptError(callText(site) + ": dialog[" + std::to_string(used_ - 1) + "]: " + error.what());
    }
    return true;
}

void ScriptedDialog::finish() const {
    // The message counts the leftover answers and names the first one with its op.
    if (used_ < answers_.size()) {
        throw ScriptError("the run left " + std::to_string(answers_.size() - used_) +
                          " dialog answer(s) unused, from dialog[" + std::to_string(used_) + "] (" +
                          answers_[used_].op + ") on");
    }
}

// ---- device -------------------------------------------------------------------

refhost::DeviceAnswer ScriptedDevice::exchange(const CallSite& site, std::int16_t command,
                                               std::optional<std::int16_t> transaction) {
    if (used_ == answers_.size()) {
        throw ScriptError(callText(site) + ": the script has no device answer left (it has " +
                          std::to_string(answers_.size()) + ")");
    }
    const auto& answer = answers_[used_];
    // where is computed before used_ advances, so it names the answer in hand.
    const auto where = "device[" + std::to_string(used_) + "]";
    // The transaction is compared as an optional: an answer without one matches only a call
    // without one.
    if (answer.command != command || answer.transaction != transaction) {
        throw ScriptError(callText(site) + ": " + where + " answers " +
                          exchangeText(answer.command, answer.transaction));
    }
    ++used_;
    // An unanswered exchange has no reply to apply, since parse refuses one beside no_answer.
    if (!answer.answered) {
        return answer;
    }
    try {
        // The reply values go into the session before the answer returns, so the run sees them
        // once the exchange is over.
        applyValues(session_, answer.reply);
    } catch (const BadInput& error) {
        throw ScriptError(callText(site) + ": " + where + " reply: " + error.what());
    }
    // Returning the base type copies only the refhost::DeviceAnswer part, not command, transaction
    // or reply.
    return answer;
}

void ScriptedDevice::finish() const {
    if (used_ < answers_.size()) {
        const auto& answer = answers_[used_];
        throw ScriptError("the run left " + std::to_string(answers_.size() - used_) +
                          " device answer(s) unused, from device[" + std::to_string(used_) + "] (" +
                          exchangeText(answer.command, answer.transaction) + ") on");
    }
}

// ---- running --------------------------------------------------------------------

namespace {

// The script's values into the host, then the run with its dialog answers and the device given.
nlohmann::ordered_json runWithDialog(Session& session, const std::string& name, Script& script, Device& device,
                                     bool inAbort) {
    // The values are applied before the dialog is made and the method runs, so the method starts
    // from them.
    applyValues(session, script.values);
    ScriptedDialog dialog(std::move(script.dialog));
    auto result = runMethod(session, name, dialog, device, inAbort);
    // finish is reached only when runMethod returns; a throw passes through without the leftover
    // check.
    dialog.finish();
    return result;
}

}  // namespace

nlohmann::ordered_json runScript(Session& session, const std::string& name, const json& script, bool inAbort) {
    auto parsed = Script::parse(script);
    // device.finish follows the dialog check, so when both lists have leftovers, the dialog's are
    // reported.
    ScriptedDevice device(session, std::move(parsed.device));
    auto result = runWithDialog(session, name, parsed, device, inAbort);
    device.finish();
    return result;
}

nlohmann::ordered_json runScript(Session& session, const std::string& name, const json& script, Device& device,
                                 bool inAbort) {
    auto parsed = Script::parse(script);
    // This is checked on the raw JSON after parse, so a malformed script reports its own fault
    // first, and even an empty "device" array is refused.
    if (script.contains("device")) {
        throw ScriptError("a script for a run against a device has no \"device\" list: the device answers for itself");
    }
    return runWithDialog(session, name, parsed, device, inAbort);
}

nlohmann::ordered_json runScript(const Component& component, const std::string& name, const json& script,
                                 bool inAbort) {
    // The fresh session is registered and its items are described before the run, as the session
    // overload expects.
    Session session(component);
    session.registerAll();
    session.describeRegisteredItems();
    return runScript(session, name, script, inAbort);
}

}  // namespace refhost
