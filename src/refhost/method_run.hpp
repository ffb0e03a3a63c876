// Method runs in the reference host: the method context of a run, with the
// user dialog and the device side pluggable, and the record of every call the
// component makes (the run JSON of method-run-format.md, format 1).
//
// One ddhost run is one MethodRun, passed to ExecuteMethodBody as `Obj`. Each
// MethodContext call of the component model makes a new MethodContext on it:
// nested abort-method runs call MethodContext again with the same run object.
// The aborted flag, the assigned and saved values and the variable ids belong
// to the whole run; abort methods, masks and LastSendResult belong to the
// context, i.e. to the body that asks.
//
// The host's choices where a body cannot tell: LastSendResult is 0 after an
// answered exchange and -3 after none; a cancelled SelectFromList returns -1,
// a cancelled GetLocalVarValue or GetDevVarValue 1; an assignment to a name
// that is no variable returns False and changes nothing, and GetDevVarValue
// of such a name returns 1 without asking; a mask or no-device action of 1
// aborts the run when its condition occurs in an exchange (action 0 never):
// a communication-status bit when the device saw a communication error,
// otherwise a non-zero response code or a device-status bit. The transmitter
// twins act alike on the command 48 exchange that reads the
// transmitter-specific status when a reply announces more status.
//
// How a test runs a scripted method (see script.hpp):
//
//     support::LoadedDevice device;
//     const auto result = refhost::runScript(device.session, "meth_protect_device", nlohmann::ordered_json::parse(R"({
//         "values": {"manu_alarm_enable_code": 37},
//         "device": [{"command": 145, "transaction": 393}]
//     })"));
//     // result["calls"], result["values"], result["saved"], result["reports"], result["aborted"]
//
// A script fault (wrong, missing or unused answers) throws refhost::ScriptError
// naming the call and the answer; a host failure throws host::Failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/methods.hpp"
#include "refhost/describe.hpp"
#include "refhost/objects.hpp"
#include "refhost/session.hpp"

namespace refhost {

// Where a dialog or device operation was called: its index in the run's
// calls and the call as a transcript shows it, e.g. "SendTrans(145, 393)".
struct CallSite {
    std::size_t index = 0;
    std::string call;
};

// The user side of a run. Prompts arrive as the texts to show (English, "%0"
// filled in). Every operation reports a cancel by the user as false or nullopt.
class Dialog {
public:
    virtual ~Dialog() = default;

    struct LocalInput {
        std::int32_t result = 0;
        std::optional<std::int32_t> value;  // stored into the local when present
    };
    // Stores a value the user entered for a device variable; throws BadInput
    // naming the variable when the value does not fit it.
    using StoreValue = std::function<void(const UserValue& value)>;

    virtual bool acknowledge(const CallSite& site, const std::string& prompt) = 0;
    virtual bool delay(const CallSite& site, std::int32_t seconds, const std::string& prompt) = 0;
    virtual bool displayResponseStatus(const CallSite& site, std::int16_t command, std::int16_t responseCode) = 0;
    virtual std::optional<std::int32_t> selectFromList(const CallSite& site, const std::string& prompt,
                                                       const std::vector<std::string>& options) = 0;
    virtual std::optional<LocalInput> getLocalValue(const CallSite& site, const std::string& prompt,
                                                    std::int32_t current) = 0;
    virtual bool getDeviceValue(const CallSite& site, const std::string& prompt, const std::string& variable,
                                const StoreValue& store) = 0;
    // Shows a message that asks nothing (what a clean-up does, and the prompts it answers itself).
    virtual void tell(const std::string& /*message*/) {}
};

// The English text of a command's response code, from the command's
// description; a code the command does not describe gives "(no text for this code)".
std::string responseCodeText(Session& session, std::int16_t command, std::int16_t responseCode);

// The user side of a clean-up (see interruption.hpp), which must not wait for
// anyone: an acknowledgement is given, a list, an input or a value is
// cancelled, and the prompts and response codes are shown through the
// user's dialog's tell. Delays are the user's dialog's own, so that a method
// that repeats a refused exchange does so at its own pace.
class UnattendedDialog final : public Dialog {
public:
    UnattendedDialog(Session& session, Dialog& user) : session_(session), user_(user) {}

    bool acknowledge(const CallSite& site, const std::string& prompt) override;
    bool delay(const CallSite& site, std::int32_t seconds, const std::string& prompt) override;
    bool displayResponseStatus(const CallSite& site, std::int16_t command, std::int16_t responseCode) override;
    std::optional<std::int32_t> selectFromList(const CallSite& site, const std::string& prompt,
                                               const std::vector<std::string>& options) override;
    std::optional<LocalInput> getLocalValue(const CallSite& site, const std::string& prompt,
                                            std::int32_t current) override;
    bool getDeviceValue(const CallSite& site, const std::string& prompt, const std::string& variable,
                        const StoreValue& store) override;
    void tell(const std::string& message) override { user_.tell(message); }

private:
    Session& session_;
    Dialog& user_;
};

// The status of one exchange with the device.
struct ExchangeStatus {
    bool answered = true;  // false: no answer
    // With bit 7 set, a communication error the device saw (its other bits say
    // which), and deviceStatus is then no device status.
    std::uint8_t responseCode = 0;
    std::uint8_t deviceStatus = 0;

    [[nodiscard]] bool communicationError() const { return (responseCode & communicationErrorBit) != 0; }
    // Whether the device announces transmitter-specific status, read with command 48.
    [[nodiscard]] bool moreStatusAvailable() const {
        return answered && !communicationError() && (deviceStatus & moreStatusBit) != 0;
    }

    static constexpr std::uint8_t communicationErrorBit = 0x80;
    static constexpr std::uint8_t moreStatusBit = 0x10;
};

// What the device did with one command exchange: its status (no answer:
// LastSendResult becomes -3 and the status array stays), and the status of
// the command 48 exchange that reads the transmitter-specific status when the
// device announces it (none: that exchange went cleanly).
struct DeviceAnswer : ExchangeStatus {
    std::optional<ExchangeStatus> transmitterStatus;
};

// The device side of a run. A device stores the reply data into the
// session's variables itself (that is no assignment of the run).
class Device {
public:
    virtual ~Device() = default;
    virtual DeviceAnswer exchange(const CallSite& site, std::int16_t command,
                                  std::optional<std::int16_t> transaction) = 0;
};

// The device side when none is connected: every exchange fails the run.
class NoDevice final : public Device {
public:
    DeviceAnswer exchange(const CallSite& site, std::int16_t command, std::optional<std::int16_t> transaction) override;
};

class MethodContext;

// The state of one whole run (one ExecuteMethodBody from the host).
class MethodRun final : public host::IDDObject, public std::enable_shared_from_this<MethodRun> {
public:
    MethodRun(Session& session, Dialog& dialog, Device& device);

    // A new context for a body of this run; records the MethodContext call.
    std::shared_ptr<MethodContext> newContext(const std::string& name);

    // Appends a call to the record and returns where it stands.
    CallSite record(const std::string& op, nlohmann::ordered_json args);
    // Notes that the run gave the variable a value.
    void noteAssigned(const std::string& variable);
    void saveValues();
    void abort() { aborted_ = true; }
    std::int16_t varId(const std::string& variable);
    // The variable that varId gave that id, or nothing.
    [[nodiscard]] std::optional<std::string> variableOfId(std::int32_t id) const;

    [[nodiscard]] bool aborted() const { return aborted_; }
    [[nodiscard]] const nlohmann::ordered_json& calls() const { return calls_; }
    // The assigned variables with their current values, in order of first assignment.
    [[nodiscard]] nlohmann::ordered_json values() const;
    [[nodiscard]] const nlohmann::ordered_json& saved() const { return saved_; }
    // The abort methods the method run (its first body) has registered; empty before it begins.
    [[nodiscard]] std::vector<std::string> abortMethodsOfBody() const;

    Session& session;
    Dialog& dialog;
    Device& device;

private:
    nlohmann::ordered_json calls_ = nlohmann::ordered_json::array();
    std::vector<std::string> assigned_;
    nlohmann::ordered_json saved_ = nlohmann::ordered_json::object();
    std::map<std::string, std::int16_t> varIds_;
    bool aborted_ = false;
    std::shared_ptr<const RefList> bodyAbortMethods_;
};

// The masks for one kind of exchange: the action for each bit, and for all
// response codes and for no device (nullopt until a body sets it).
struct StatusMasks {
    std::map<std::int32_t, std::int32_t> commStatus, deviceStatus;
    std::optional<std::int32_t> allResponseCodes, noDevice;

    // Whether an exchange with that status aborts the run.
    [[nodiscard]] bool abortOn(const ExchangeStatus& status) const;
};

// The communication masks of one context: for the command exchanges of the
// body, and their twins for the transmitter-specific status (command 48).
struct CommMasks {
    StatusMasks command, transmitter;
};

// The method services of one body of a run. Every call is recorded on the run.
class MethodContext final : public host::IDDMethodContext {
public:
    explicit MethodContext(std::shared_ptr<MethodRun> run);

    std::int32_t LastSendResult() override;
    bool IsAborted() override;
    Ref<host::IDDRefList> AbortMethods() override;
    void SetCommStatusMask(std::int32_t mask, std::int32_t action) override;
    void SetDeviceStatusMask(std::int32_t mask, std::int32_t action) override;
    void SetAllResponseCodes(std::int32_t action) override;
    void SetNoDevice(std::int32_t action) override;
    void SetXmtrCommStatusMask(std::int32_t mask, std::int32_t action) override;
    void SetXmtrDeviceStatusMask(std::int32_t mask, std::int32_t action) override;
    void SetXmtrAllResponseCodes(std::int32_t action) override;
    void SetXmtrNoDevice(std::int32_t action) override;
    std::int32_t Acknowledge(const std::string& prompt, host::Ids ids) override;
    Bool AddAbortMethod(const std::string& method) override;
    Bool AssignFloat(const std::string& variable, float value) override;
    Bool AssignInt(const std::string& variable, std::int16_t value) override;
    void Delay(std::int32_t seconds, const std::string& prompt, host::Ids ids) override;
    void DisplayResponseStatus(std::int16_t command, std::int16_t responseCode) override;
    std::int32_t GetDevVarValue(const std::string& prompt, host::Ids ids, const std::string& variable) override;
    std::int32_t GetLocalVarValue(const std::string& prompt, host::Ids ids, std::int32_t& local) override;
    Bool IAssign(const std::string& variable, std::int16_t value) override;
    std::int16_t IVarValue(const std::string& variable) override;
    Bool LAssign(const std::string& variable, std::int32_t value) override;
    std::int32_t LVarValue(const std::string& variable) override;
    void ProcessAbort() override;
    Bool RemoveAbortMethod(const std::string& method) override;
    std::int32_t SaveValues() override;
    std::int32_t SelectFromList(const std::string& prompt, host::Ids ids, const std::string& options) override;
    std::int32_t Send(std::int16_t command, Ref<host::IDDByteArray>& status) override;
    std::int32_t SendCommandTrans(std::int16_t command, std::int16_t transaction) override;
    std::int32_t SendTrans(std::int16_t command, std::int16_t transaction, Ref<host::IDDByteArray>& status) override;
    std::int16_t VarId(const std::string& variable) override;
    Bool VAssign(const std::string& destination, const std::string& source) override;
    std::string GetDictionaryString(const std::string& text) override;
    void SetLocals(host::MethodLocals& locals) override;

    [[nodiscard]] const RefList& abortMethods() const { return *abortMethods_; }
    [[nodiscard]] std::shared_ptr<const RefList> abortMethodList() const { return abortMethods_; }
    [[nodiscard]] const CommMasks& masks() const { return masks_; }

private:
    Bool assign(const std::string& variable, const Variant& value);
    std::int32_t exchange(const CallSite& site, std::int16_t command, std::optional<std::int16_t> transaction,
                          host::IDDByteArray* status);
    // The prompt as the dialog shows it: English, "%n" replaced by the value of the variable with id n of ids.
    [[nodiscard]] std::string display(const std::string& prompt, host::Ids ids) const;

    std::shared_ptr<MethodRun> run_;
    std::shared_ptr<RefList> abortMethods_ = std::make_shared<RefList>();
    CommMasks masks_;
    std::int32_t lastSendResult_ = 0;
};

// Makes the model's MethodContext give a new MethodContext on the MethodRun
// passed as the run object (anything else fails the call).
void useMethodRuns(ComponentModel& model);

// Throws BadInput naming the method unless the session's component has one of that name.
void requireMethod(const Session& session, const std::string& name);

// Runs the named method of the session's component as the host does
// (ExecuteMethodBody with a new MethodRun) and returns the run JSON (format 1).
// An unknown method name throws BadInput naming it.
//
// A failure of any kind that ends the body (Interrupted among them) first
// runs the abort methods the body has registered, as an abort would, with an
// UnattendedDialog and inside a CleanupScope; then it goes on. What each
// abort method did, or that it could not and how to run it by hand, is a
// note of the Interrupted, and for any other failure told through the dialog.
nlohmann::ordered_json runMethod(Session& session, const std::string& name, Dialog& dialog, Device& device,
                                 bool inAbort = false);

// The run JSON as it may leave the host: the values that secret variables were
// given (in the calls that name one first, in "values" and in "saved") masked.
nlohmann::ordered_json shownRun(nlohmann::ordered_json run);

}  // namespace refhost
