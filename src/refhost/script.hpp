// Scripted method runs (`ddhost run --script`, method-run-format.md): the
// dialog and device answers come from a script JSON and are consumed in
// order. An answer for another operation, command or transaction, running
// out of answers, or answers left unused at the end are ScriptErrors that
// name the call (its index in "calls") and the answer ("dialog[2]").
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "refhost/bad_input.hpp"
#include "refhost/component.hpp"
#include "refhost/describe.hpp"
#include "refhost/method_run.hpp"
#include "refhost/session.hpp"

namespace refhost {

// A fault of the script or of its use by the run (bad input: ddhost exits with 2).
class ScriptError : public BadInput {
public:
    using BadInput::BadInput;
};

struct Script {
    struct DialogAnswer {
        std::string op;
        bool abort = false;
        std::int32_t result = 0;
        std::optional<nlohmann::json> value;
    };
    struct DeviceAnswer : refhost::DeviceAnswer {
        std::int16_t command = 0;
        std::optional<std::int16_t> transaction;
        Values reply;
    };

    // Checks the whole script; a fault throws ScriptError naming the entry and the key.
    static Script parse(const nlohmann::json& document);

    Values values;
    std::vector<DialogAnswer> dialog;
    std::vector<DeviceAnswer> device;
};

class ScriptedDialog final : public Dialog {
public:
    explicit ScriptedDialog(std::vector<Script::DialogAnswer> answers) : answers_(std::move(answers)) {}

    bool acknowledge(const CallSite& site, const std::string& prompt) override;
    bool delay(const CallSite& site, std::int32_t seconds, const std::string& prompt) override;
    bool displayResponseStatus(const CallSite& site, std::int16_t command, std::int16_t responseCode) override;
    std::optional<std::int32_t> selectFromList(const CallSite& site, const std::string& prompt,
                                               const std::vector<std::string>& options) override;
    std::optional<LocalInput> getLocalValue(const CallSite& site, const std::string& prompt,
                                            std::int32_t current) override;
    bool getDeviceValue(const CallSite& site, const std::string& prompt, const std::string& variable,
                        const StoreValue& store) override;

    // Throws ScriptError when answers are left unused.
    void finish() const;

private:
    const Script::DialogAnswer& next(const CallSite& site, const char* op);

    std::vector<Script::DialogAnswer> answers_;
    std::size_t used_ = 0;
};

class ScriptedDevice final : public Device {
public:
    ScriptedDevice(Session& session, std::vector<Script::DeviceAnswer> answers)
        : session_(session), answers_(std::move(answers)) {}

    refhost::DeviceAnswer exchange(const CallSite& site, std::int16_t command,
                                   std::optional<std::int16_t> transaction) override;

    // Throws ScriptError when answers are left unused.
    void finish() const;

private:
    Session& session_;
    std::vector<Script::DeviceAnswer> answers_;
    std::size_t used_ = 0;
};

// Runs the named method of a loaded session (registered, arrays and
// collections prepared) with the script: applies the script's values, runs
// the body and returns the run JSON (format 1). Script faults throw
// ScriptError, an unknown method or variable BadInput, host failures
// host::Failure.
nlohmann::ordered_json runScript(Session& session, const std::string& name, const nlohmann::json& script,
                                 bool inAbort = false);

// The same with a device that answers for itself (`ddhost run --device`): the
// script holds values and dialog answers only, and a "device" list in it is a
// ScriptError. The values are set in the host, not sent.
nlohmann::ordered_json runScript(Session& session, const std::string& name, const nlohmann::json& script,
                                 Device& device, bool inAbort = false);

// The same in a fresh session of the component, as `ddhost run --script` does.
nlohmann::ordered_json runScript(const Component& component, const std::string& name, const nlohmann::json& script,
                                 bool inAbort = false);

}  // namespace refhost
