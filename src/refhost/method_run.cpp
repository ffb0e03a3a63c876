/*
 * Runs a method body through the data model, with this host as the method context. runMethod makes
 * a MethodRun and registers a factory so that each context the body asks for is a MethodContext
 * bound to that run. Each builtin on the context first records its call into the run, then acts:
 * prompts go to the Dialog, and exchanges go to the Device and through the status masks, which may
 * abort the run. When the body throws and this run is not itself an abort method, putBack runs the
 * abort methods registered by the run's first context under a CleanupScope. The notes from that
 * clean-up go onto an Interrupted, or are told to the dialog, before the failure is rethrown.
 */
#include "refhost/method_run.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "refhost/bad_input.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"
#include "refhost/texts.hpp"

namespace refhost {
namespace {

using json = nlohmann::ordered_json;

// Only the first id of the array is recorded, and display() likewise uses only the first one. No
// array is recorded as 0.
json idsJson(host::Ids ids) { return ids.array != nullptr ? json::array({(*ids.array)[0]}) : json(0); }

json keysOf(const host::MethodLocals& locals) {
    json keys = json::array();
    for (const auto& entry : locals.entries()) {
        keys.push_back(entry.first);
    }
    return keys;
}

Variable* findVariable(const Session& session, const std::string& name) {
    // Gives null when no variable item has this name, or when the item's view is not a Variable.
    const auto item = session.model.items().find(name, host::kindVariable);
    return item ? dynamic_cast<Variable*>(item->VariableView().get()) : nullptr;
}

// The variable's current value as an integer of the given width; a text, a
// missing variable or a value out of range fails the call.
template <class Int>
Int integerValue(const Session& session, const std::string& name, const char* op) {
    const auto* variable = findVariable(session, name);
    if (!variable) {
        throw host::Failure(std::string(op) + ": no variable " + name + " is registered");
    }
    const auto number = variable->get_Value().number();
    if (!number) {
        throw host::Failure(std::string(op) + ": " + name + " holds a text, not a number");
    }
    // The value is cut toward zero and then range-checked; the negated test also refuses NaN. For
    // int16, -3.9 gives -3, while 40000.7 gives 40000 and fails.
    const auto whole = std::trunc(*number);
    if (!(whole >= std::numeric_limits<Int>::min() && whole <= std::numeric_limits<Int>::max())) {
        throw host::Failure(std::string(op) + ": the value of " + name + " does not fit the integer asked for");
    }
    return static_cast<Int>(whole);
}

std::vector<std::string> splitOptions(const std::string& options) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits on each ';'. "a;b;" gives "a", "b" and "", and an empty text gives one empty option.
    for (std::size_t end = options.find(';'); end != std::string::npos; end = options.find(';', start)) {
        parts.push_back(options.substr(start, end - start));
        start = end + 1;
    }
    parts.push_back(options.substr(start));
    return parts;
}

void setMaskBits(std::map<std::int32_t, std::int32_t>& actions, std::int32_t mask, std::int32_t action) {
    // Each set bit of the mask gets this action, overwriting any earlier one. A mask of 0x05 sets
    // bits 0 and 2.
    for (std::int32_t bit = 0; bit < 32; ++bit) {
        if (((static_cast<std::uint32_t>(mask) >> bit) & 1U) != 0U) {
            actions[bit] = action;
        }
    }
}

bool anyBitAborts(const std::map<std::int32_t, std::int32_t>& actions, std::uint8_t bits) {
    return std::any_of(actions.begin(), actions.end(), [&](const auto& entry) {
        // The bits are only eight wide, so actions stored for bits 8 to 31 never match.
        return entry.second == host::maskActionAbort && ((bits >> entry.first) & 1) != 0;
    });
}

}  // namespace

bool StatusMasks::abortOn(const ExchangeStatus& status) const {
    if (!status.answered) {
        // With no answer, only the no-device action decides.
        return noDevice == host::maskActionAbort;
    }
    if (status.communicationError()) {
        // On a communication error, the response-code byte is read as communication-status bits.
        return anyBitAborts(commStatus, status.responseCode);
    }
    // Otherwise, any nonzero response code aborts when all response codes are set to abort, as
    // does any device-status bit whose action is abort.
    return (status.responseCode != 0 && allResponseCodes == host::maskActionAbort) ||
           anyBitAborts(deviceStatus, status.deviceStatus);
}

DeviceAnswer NoDevice::exchange(const CallSite& site, std::int16_t /*command*/,
                                std::optional<std::int16_t> /*transaction*/) {
    // Without a device, every exchange fails with the call text, so a method that sends stops
    // there.
    throw host::Failure("no device is connected: " + site.call + " cannot be sent");
}

// ---- the run ----------------------------------------------------------------

MethodRun::MethodRun(Session& session_, Dialog& dialog_, Device& device_)
    : session(session_), dialog(dialog_), device(device_) {}

std::shared_ptr<MethodContext> MethodRun::newContext(const std::string& name) {
    record("MethodContext", json::array({name}));
    auto context = std::make_shared<MethodContext>(shared_from_this());
    // Only the first context made for this run provides the list that putBack runs; contexts made
    // later do not replace it.
    if (!bodyAbortMethods_) {
        bodyAbortMethods_ = context->abortMethodList();
    }
    return context;
}

std::vector<std::string> MethodRun::abortMethodsOfBody() const {
    std::vector<std::string> names;
    if (bodyAbortMethods_) {
        for (const auto& method : bodyAbortMethods_->entries) {
            names.push_back(method->Name());
        }
    }
    return names;
}

CallSite MethodRun::record(const std::string& op, json args) {
    std::string call = op + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Each argument is dumped compactly, and the replace handler stops invalid UTF-8 in a
        // prompt from throwing.
        call += (i != 0U ? ", " : "") + args[i].dump(-1, ' ', false, json::error_handler_t::replace);
    }
    call += ")";
    calls_.push_back({{"op", op}, {"args", std::move(args)}});
    // The call site pairs the index of this call in calls_ with its readable text, for instance
    // "AssignInt(\"x\", 3)".
    return {calls_.size() - 1, std::move(call)};
}

void MethodRun::noteAssigned(const std::string& variable) {
    // Assigned names keep the order of their first assignment, with no duplicates. values() lists
    // them in that order.
    if (std::find(assigned_.begin(), assigned_.end(), variable) == assigned_.end()) {
        assigned_.push_back(variable);
    }
}

// Snapshots the current values of the variables assigned so far; later assignments do not change
// the snapshot.
void MethodRun::saveValues() { saved_ = values(); }

std::int16_t MethodRun::varId(const std::string& variable) {
    const auto next = static_cast<std::int16_t>(varIds_.size() + 1);
    // emplace keeps an existing id. Asking for "a" then "b" then "a" gives 1, 2 and 1.
    return varIds_.emplace(variable, next).first->second;
}

// Searches by id rather than by name. An id never handed out by varId gives nothing.
std::optional<std::string> MethodRun::variableOfId(std::int32_t id) const {
    for (const auto& [name, known] : varIds_) {
        if (known == id) {
            return name;
        }
    }
    return std::nullopt;
}

json MethodRun::values() const {
    json values = json::object();
    for (const auto& name : assigned_) {
        // These are the variables' current session values, not the values they had when assigned.
        values[name] = toJson(session.variable(name).value);
    }
    return values;
}

// ---- the context ------------------------------------------------------------

MethodContext::MethodContext(std::shared_ptr<MethodRun> run) : run_(std::move(run)) {}

std::int32_t MethodContext::LastSendResult() {
    run_->record("LastSendResult", json::array());
    return lastSendResult_;
}

bool MethodContext::IsAborted() {
    run_->record("IsAborted", json::array());
    return run_->aborted();
}

Ref<host::IDDRefList> MethodContext::AbortMethods() {
    run_->record("AbortMethods", json::array());
    return abortMethods_;
}

void MethodContext::SetCommStatusMask(std::int32_t mask, std::int32_t action) {
    run_->record("SetCommStatusMask", json::array({mask, action}));
    setMaskBits(masks_.command.commStatus, mask, action);
}

void MethodContext::SetDeviceStatusMask(std::int32_t mask, std::int32_t action) {
    run_->record("SetDeviceStatusMask", json::array({mask, action}));
    setMaskBits(masks_.command.deviceStatus, mask, action);
}

void MethodContext::SetAllResponseCodes(std::int32_t action) {
    run_->record("SetAllResponseCodes", json::array({action}));
    masks_.command.allResponseCodes = action;
}

void MethodContext::SetNoDevice(std::int32_t action) {
    run_->record("SetNoDevice", json::array({action}));
    masks_.command.noDevice = action;
}

void MethodContext::SetXmtrCommStatusMask(std::int32_t mask, std::int32_t action) {
    run_->record("SetXmtrCommStatusMask", json::array({mask, action}));
    setMaskBits(masks_.transmitter.commStatus, mask, action);
}

void MethodContext::SetXmtrDeviceStatusMask(std::int32_t mask, std::int32_t action) {
    run_->record("SetXmtrDeviceStatusMask", json::array({mask, action}));
    setMaskBits(masks_.transmitter.deviceStatus, mask, action);
}

void MethodContext::SetXmtrAllResponseCodes(std::int32_t action) {
    run_->record("SetXmtrAllResponseCodes", json::array({action}));
    masks_.transmitter.allResponseCodes = action;
}

void MethodContext::SetXmtrNoDevice(std::int32_t action) {
    run_->record("SetXmtrNoDevice", json::array({action}));
    masks_.transmitter.noDevice = action;
}

std::int32_t MethodContext::Acknowledge(const std::string& prompt, host::Ids ids) {
    const auto site = run_->record("Acknowledge", json::array({prompt, idsJson(ids)}));
    // If the dialog refuses, the run is aborted. The builtin still returns 0.
    if (!run_->dialog.acknowledge(site, display(prompt, ids))) {
        run_->abort();
    }
    return 0;
}

Bool MethodContext::AddAbortMethod(const std::string& method) {
    run_->record("AddAbortMethod", json::array({method}));
    auto ref = std::make_shared<ItemRef>();
    // The abort method is appended by name. It runs in putBack only when this list belongs to the
    // run's first context.
    ref->SetRef(method, host::kindMethod);
    abortMethods_->Add(ref, host::positionAppend, 0);
    return host::True;
}

Bool MethodContext::AssignFloat(const std::string& variable, float value) {
    run_->record("AssignFloat", json::array({variable, toJson(value)}));
    return assign(variable, value);
}

Bool MethodContext::AssignInt(const std::string& variable, std::int16_t value) {
    run_->record("AssignInt", json::array({variable, value}));
    // The int16 is widened to int32 before it becomes a Variant.
    return assign(variable, std::int32_t{value});
}

void MethodContext::Delay(std::int32_t seconds, const std::string& prompt, host::Ids ids) {
    const auto site = run_->record("Delay", json::array({seconds, prompt, idsJson(ids)}));
    if (!run_->dialog.delay(site, seconds, display(prompt, ids))) {
        run_->abort();
    }
}

void MethodContext::DisplayResponseStatus(std::int16_t command, std::int16_t responseCode) {
    const auto site = run_->record("DisplayResponseStatus", json::array({command, responseCode}));
    if (!run_->dialog.displayResponseStatus(site, command, responseCode)) {
        run_->abort();
    }
}

std::int32_t MethodContext::GetDevVarValue(const std::string& prompt, host::Ids ids, const std::string& variable) {
    const auto site = run_->record("GetDevVarValue", json::array({prompt, idsJson(ids), variable}));
    if (findVariable(run_->session, variable) == nullptr) {
        // An unknown variable returns 1 at once, with no prompt and no abort.
        return 1;  // nothing to edit: the input fails without asking the user
    }
    // The dialog calls this for a value it accepts. That value is applied to the session and the
    // variable is noted as assigned.
    const auto store = [&](const UserValue& value) {
        applyValues(run_->session, {{variable, {value, ""}}});
        run_->noteAssigned(variable);
    };
    if (!run_->dialog.getDeviceValue(site, display(prompt, ids), variable, store)) {
        run_->abort();
        return 1;
    }
    return 0;
}

std::int32_t MethodContext::GetLocalVarValue(const std::string& prompt, host::Ids ids, std::int32_t& local) {
    const auto site = run_->record("GetLocalVarValue", json::array({prompt, idsJson(ids), local}));
    const auto input = run_->dialog.getLocalValue(site, display(prompt, ids), local);
    if (!input) {
        run_->abort();
        return 1;
    }
    // An input with no value leaves the local unchanged, but its result is still returned.
    if (input->value) {
        local = *input->value;
    }
    return input->result;
}

Bool MethodContext::IAssign(const std::string& variable, std::int16_t value) {
    run_->record("IAssign", json::array({variable, value}));
    return assign(variable, std::int32_t{value});
}

std::int16_t MethodContext::IVarValue(const std::string& variable) {
    run_->record("IVarValue", json::array({variable}));
    return integerValue<std::int16_t>(run_->session, variable, "IVarValue");
}

Bool MethodContext::LAssign(const std::string& variable, std::int32_t value) {
    run_->record("LAssign", json::array({variable, value}));
    return assign(variable, value);
}

std::int32_t MethodContext::LVarValue(const std::string& variable) {
    run_->record("LVarValue", json::array({variable}));
    return integerValue<std::int32_t>(run_->session, variable, "LVarValue");
}

void MethodContext::ProcessAbort() {
    run_->record("ProcessAbort", json::array());
    run_->abort();
}

Bool MethodContext::RemoveAbortMethod(const std::string& method) {
    run_->record("RemoveAbortMethod", json::array({method}));
    return host::toBool(abortMethods_->remove(method));
}

std::int32_t MethodContext::SaveValues() {
    run_->record("SaveValues", json::array());
    run_->saveValues();
    return 0;
}

std::int32_t MethodContext::SelectFromList(const std::string& prompt, host::Ids ids, const std::string& options) {
    const auto site = run_->record("SelectFromList", json::array({prompt, idsJson(ids), options}));
    // The English section of the options is split on ';'. A cancelled choice aborts the run and
    // returns -1.
    const auto choice = run_->dialog.selectFromList(site, display(prompt, ids), splitOptions(englishSection(options)));
    if (!choice) {
        run_->abort();
        return -1;
    }
    return *choice;
}

std::int32_t MethodContext::Send(std::int16_t command, Ref<host::IDDByteArray>& status) {
    const auto site = run_->record("Send", json::array({command}));
    return exchange(site, command, std::nullopt, &host::use(status, "status array"));
}

std::int32_t MethodContext::SendCommandTrans(std::int16_t command, std::int16_t transaction) {
    const auto site = run_->record("SendCommandTrans", json::array({command, transaction}));
    return exchange(site, command, transaction, nullptr);
}

std::int32_t MethodContext::SendTrans(std::int16_t command, std::int16_t transaction, Ref<host::IDDByteArray>& status) {
    const auto site = run_->record("SendTrans", json::array({command, transaction}));
    return exchange(site, command, transaction, &host::use(status, "status array"));
}

std::int16_t MethodContext::VarId(const std::string& variable) {
    run_->record("VarId", json::array({variable}));
    return run_->varId(variable);
}

Bool MethodContext::VAssign(const std::string& destination, const std::string& source) {
    run_->record("VAssign", json::array({destination, source}));
    const auto* from = findVariable(run_->session, source);
    // A source that is not a known variable gives False, and nothing is assigned.
    return from != nullptr ? assign(destination, from->get_Value()) : host::False;
}

std::string MethodContext::GetDictionaryString(const std::string& text) {
    run_->record("GetDictionaryString", json::array({text}));
    return englishSection(text);
}

// Only the names of the locals are recorded; their values are not.
void MethodContext::SetLocals(host::MethodLocals& locals) { run_->record("SetLocals", json::array({keysOf(locals)})); }

Bool MethodContext::assign(const std::string& variable, const Variant& value) {
    auto* target = findVariable(run_->session, variable);
    if (target == nullptr) {
        return host::False;
    }
    target->edit(value);
    run_->noteAssigned(variable);
    return host::True;
}

std::int32_t MethodContext::exchange(const CallSite& site, std::int16_t command,
                                     std::optional<std::int16_t> transaction, host::IDDByteArray* status) {
    const auto answer = run_->device.exchange(site, command, transaction);
    // Both mask sets may abort. The transmitter masks apply only when more status is available;
    // missing transmitter status is judged as a default ExchangeStatus.
    bool abort = masks_.command.abortOn(answer);
    if (answer.moreStatusAvailable()) {
        abort = masks_.transmitter.abortOn(answer.transmitterStatus.value_or(ExchangeStatus{})) || abort;
    }
    if (answer.answered) {
        // Only an answered exchange writes bytes 0 and 1 of the status array, with the response
        // code and the device status. An unanswered one leaves the array as it was.
        lastSendResult_ = 0;
        if (status != nullptr) {
            status->put_Char(0, answer.responseCode);
            status->put_Char(1, answer.deviceStatus);
        }
    } else {
        lastSendResult_ = host::sendNoAnswer;
    }
    // The abort comes after the result and status bytes are set, so they hold this exchange's
    // outcome.
    if (abort) {
        run_->abort();
    }
    return lastSendResult_;
}

std::string MethodContext::display(const std::string& prompt, host::Ids ids) const {
    auto text = englishSection(prompt);
    // Only the first "%0" is replaced, using the first id. Example: "PV is %0" with pv's id and pv
    // holding 7.5 gives "PV is 7.5"; an unknown id gives "PV is ?".
    const auto at = text.find("%0");
    if (at == std::string::npos || (ids.array == nullptr)) {
        return text;
    }
    const auto name = run_->variableOfId((*ids.array)[0]);
    const auto* variable = name ? findVariable(run_->session, *name) : nullptr;
    std::string shown = name ? *name : "?";
    if (variable != nullptr && isSecret(*name)) {
        shown = maskedValue;
    } else if (variable != nullptr) {
        const auto value = variable->get_Value();
        // A text value is inserted without quotes; a number is inserted as JSON writes it.
        shown = value.holds<std::string>() ? value.get<std::string>() : toJson(value).dump();
    }
    return text.replace(at, 2, shown);
}

std::string responseCodeText(Session& session, std::int16_t command, std::int16_t responseCode) {
    for (const auto& item : session.model.items().inOrder()) {
        const auto ref = item->ItemRef();
        if (ref->Kind() != host::kindCommand) {
            continue;
        }
        Ref<host::IDDHartCommand> described = session.model.objects().newHartCommand();
        // Each command's attributes are computed in item order, and commands with another number
        // or no response codes are skipped. The first matching code that has a description wins.
        session.dataModel().ComputeCmdAttrs(session.kernel, session.model, ref->Name(), described);
        const auto& hart = dynamic_cast<const HartCommand&>(*described);
        const auto codes = std::dynamic_pointer_cast<ResponseCodeList>(hart.responseCodes);
        if (hart.number != command || !codes) {
            continue;
        }
        for (const auto& entry : codes->entries) {
            const auto& code = dynamic_cast<const ResponseCode&>(*entry);
            if (code.code == responseCode && code.description) {
                return englishSection(*code.description);
            }
        }
    }
    return "(no text for this code)";
}

// ---- the clean-up ------------------------------------------------------------

bool UnattendedDialog::acknowledge(const CallSite& /*site*/, const std::string& prompt) {
    // Messages are passed to the user's dialog and the run goes on; every input request below is
    // cancelled instead.
    user_.tell(prompt);
    return true;
}

bool UnattendedDialog::delay(const CallSite& site, std::int32_t seconds, const std::string& prompt) {
    return user_.delay(site, seconds, prompt);
}

bool UnattendedDialog::displayResponseStatus(const CallSite& /*site*/, std::int16_t command,
                                             std::int16_t responseCode) {
    user_.tell("Command " + std::to_string(command) + ", response code " + std::to_string(responseCode) + ": " +
               responseCodeText(session_, command, responseCode));
    return true;
}

std::optional<std::int32_t> UnattendedDialog::selectFromList(const CallSite& /*site*/, const std::string& prompt,
                                                             const std::vector<std::string>& /*options*/) {
    user_.tell(prompt + ": cancelled, as nobody is asked during a clean-up");
    // Returning nothing makes SelectFromList and GetLocalVarValue abort the clean-up method.
    return std::nullopt;
}

std::optional<Dialog::LocalInput> UnattendedDialog::getLocalValue(const CallSite& /*site*/, const std::string& prompt,
                                                                  std::int32_t /*current*/) {
    user_.tell(prompt + ": cancelled, as nobody is asked during a clean-up");
    return std::nullopt;
}

bool UnattendedDialog::getDeviceValue(const CallSite& /*site*/, const std::string& prompt,
                                      const std::string& /*variable*/, const StoreValue& /*store*/) {
    user_.tell(prompt + ": cancelled, as nobody is asked during a clean-up");
    return false;
}

namespace {

// The device side of a clean-up: notes whether the device left an exchange unanswered.
class WatchedDevice final : public Device {
public:
    explicit WatchedDevice(Device& device) : device_(device) {}

    DeviceAnswer exchange(const CallSite& site, std::int16_t command,
                          std::optional<std::int16_t> transaction) override {
        auto answer = device_.exchange(site, command, transaction);
        // Once set, the flag stays true for the rest of the method, until beginRun clears it.
        missed_ = missed_ || !answer.answered || answer.communicationError();
        return answer;
    }
    void beginRun() { missed_ = false; }
    [[nodiscard]] bool missedAnswer() const { return missed_; }

private:
    Device& device_;
    bool missed_ = false;
};

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

std::string byHand(const std::string& method) {
    return "run it by hand: ddhost run " + method + " with the same --device";
}

// Runs the abort methods the failed run's body registered; a note for each, of what it did.
std::vector<std::string> putBack(const MethodRun& run, const std::string& name) {
    const auto methods = run.abortMethodsOfBody();
    if (methods.empty()) {
        return {};
    }
    // While this scope lives, exchanges go out despite the stop request. A further signal ends the
    // process and prints this message.
    const CleanupScope cleanup(name + " was stopped before its abort methods (" + listed(methods) +
                               ") had put the device back: run them by hand, ddhost run NAME with the same --device");
    UnattendedDialog dialog(run.session, run.dialog);
    WatchedDevice device(run.device);
    std::vector<std::string> notes;
    for (const auto& method : methods) {
        const auto which = method + ", the abort method of " + name;
        device.beginRun();
        try {
            // inAbort is true, so a failing abort method never starts a clean-up of its own.
            runMethod(run.session, method, dialog, device, true);
            notes.push_back(device.missedAnswer()
                                ? which + ", ran, but the device left a request unanswered: " + byHand(method)
                                : which + ", ran to its end");
        } catch (const std::exception& error) {
            notes.push_back(which + ", failed (" + error.what() + "): " + byHand(method));
        }
    }
    return notes;
}

}  // namespace

// ---- running ----------------------------------------------------------------

json shownRun(json run) {
    for (auto& call : run["calls"]) {
        auto& args = call["args"];
        // Only calls whose first argument names a secret variable are changed. Their numeric
        // arguments are masked and their text arguments kept.
        if (args.empty() || !args[0].is_string() || !isSecret(args[0].get<std::string>())) {
            continue;
        }
        for (auto& arg : args) {
            if (arg.is_number()) {
                arg = maskedValue;
            }
        }
    }
    for (const auto* list : {"values", "saved"}) {
        for (const auto& [name, value] : run[list].items()) {
            // Entries for secret names in both the values and the saved lists show as maskedValue.
            if (isSecret(name)) {
                value = maskedValue;
            }
        }
    }
    return run;
}

void useMethodRuns(ComponentModel& model) {
    model.setMethodContextFactory(
        [](Ref<host::IDDObject>& run, const std::string& method) -> Ref<host::IDDMethodContext> {
            // The data model hands back the run object that runMethod passed in. Anything that is
            // not a MethodRun is refused.
            const auto methodRun = std::dynamic_pointer_cast<MethodRun>(run);
            if (!methodRun) {
                throw host::Failure("method " + method + " was not started as a method run of this host");
            }
            return methodRun->newContext(method);
        });
}

void requireMethod(const Session& session, const std::string& name) {
    if (!session.model.items().find(name, host::kindMethod)) {
        throw BadInput("unknown method: " + shownText(name));
    }
}

json runMethod(Session& session, const std::string& name, Dialog& dialog, Device& device, bool inAbort) {
    requireMethod(session, name);
    // The factory is registered again for each run, so nested runs use the same factory.
    useMethodRuns(session.model);
    const auto run = std::make_shared<MethodRun>(session, dialog, device);
    // Reports are counted first, so only those added during this run are returned.
    const auto reportsBefore = session.model.reports().size();
    Ref<host::IDDObject> object = run;
    auto abortFlag = host::toBool(inAbort);
    try {
        session.dataModel().ExecuteMethodBody(session.kernel, session.model, name, object, abortFlag);
    } catch (Interrupted& interruption) {
        if (!inAbort) {
            // The notes travel on the Interrupted that is rethrown. Other failures carry no notes,
            // so their notes are told to the dialog before rethrowing.
            for (auto& note : putBack(*run, name)) {
                interruption.addNote(std::move(note));
            }
        }
        throw;
    } catch (...) {
        if (!inAbort) {
            for (const auto& note : putBack(*run, name)) {
                dialog.tell(note);
            }
        }
        throw;
    }

    json reports = json::array();
    for (auto i = reportsBefore; i < session.model.reports().size(); ++i) {
        reports.push_back(session.model.reports()[i]);
    }
    // The result records the format number together with the calls, the assigned values, the saved
    // snapshot, the new reports and whether the run was aborted.
    return {{"format", 1},           {"calls", run->calls()}, {"values", run->values()},
            {"saved", run->saved()}, {"reports", reports},    {"aborted", run->aborted()}};
}

}  // namespace refhost
