/*
 * Simulates a HART transmitter from a device description: each request frame gets the reply frame
 * the device would send. The constructor builds state in a fixed order. First come the description
 * defaults, then the identity options, then the state file, then the long address, the measurement
 * and a first save. answer() checks the request's address, draws the fault chances and picks the
 * command's transaction. It reads or writes through handle(), write() and refusal(), encodes the
 * reply with the status byte, and saves. The session's values, defaults_, selections_ and the
 * flags configurationChanged_, coldStart_, fixedCurrent_ and silentUntil_ are shared by every
 * step, and saveState() persists the part of them that outlives a run.
 */
#include "sim/transmitter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>

#include "access/access_codes.hpp"
#include "hart/status.hpp"
#include "hart/types.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/describe.hpp"
#include "refhost/json_file.hpp"
#include "refhost/json_float.hpp"
#include "refhost/output_file.hpp"
#include "sim/plausible_values.hpp"

namespace sim {
namespace {

using json = nlohmann::ordered_json;
using refhost::Variant;

// Response codes an Outcome carries. Most are passed through allowed(), which keeps a code only if
// the transaction's description lists it.
constexpr std::uint8_t codeSuccess = 0;
constexpr std::uint8_t codeInvalidSelection = 2;
constexpr std::uint8_t codeTooLarge = 3;
constexpr std::uint8_t codeTooSmall = 4;
constexpr std::uint8_t codeTooFewBytes = 5;
constexpr std::uint8_t codeDeviceSpecific = 6;
constexpr std::uint8_t codeWriteProtected = 7;
constexpr std::uint8_t codeLowerRangeTooHigh = 9;
constexpr std::uint8_t codeLowerRangeTooLow = 10;
constexpr std::uint8_t codeUpperRangeTooHigh = 11;
constexpr std::uint8_t codeUpperRangeTooLow = 12;
constexpr std::uint8_t codeRangeBothOutOfLimits = 13;
constexpr std::uint8_t codeAccessRestricted = 16;
constexpr std::uint8_t codeBusy = 32;
constexpr std::uint8_t codeNotImplemented = 64;
// What a device that answers another polling address reports: a buffer overflow.
constexpr std::uint8_t codeCommunicationError = hart::communicationErrorFlag | 0x02;

// Bits of the device status byte. deviceStatus() is the only place they are combined, and it sets
// only these six.
constexpr std::uint8_t statusConfigurationChanged = 0x40;
constexpr std::uint8_t statusColdStart = 0x20;
constexpr std::uint8_t statusMoreStatus = 0x10;
constexpr std::uint8_t statusCurrentFixed = 0x08;
constexpr std::uint8_t statusCurrentSaturated = 0x04;
constexpr std::uint8_t statusPvOutOfLimits = 0x01;

// What command 48 carries beyond the status bytes.
constexpr std::array<const char*, 4> transmitterStatusVariables{"xmtr_specific_status_0", "xmtr_specific_status_1",
                                                                "xmtr_specific_status_2", "xmtr_specific_status_3"};

// Command numbers that get their own treatment in addressedToUs(), answer() and handle().
constexpr int commandReadUniqueIdentifier = 0;
constexpr int commandReadWithTag = 11;
constexpr int commandResetConfigurationChanged = 38;
constexpr int commandFixedCurrent = 40;
constexpr int commandMasterReset = 42;

// Fixed current accepted by command 40 (0 leaves the fixed current mode).
constexpr float lowestFixedCurrent = 3.6F;
// handle() refuses a current above this with code 3 and one below the lowest with code 4, unless
// allowed() substitutes another code. For example, 25.0 is too large, 2.0 is too small, 12.0 fixes
// the current and exactly 0.0 clears it.
constexpr float highestFixedCurrent = 21.0F;
// The time constants, in seconds, that the filter of the primary value has.
constexpr double lowestDamping = 0.0;
// Checked only when a write carries meas_damping_value (see refusal()). A value of 61 is refused
// as too large.
constexpr double highestDamping = 60.0;
// The loop current saturates outside these.
constexpr double lowestLoopCurrent = 3.8;
// updateMeasurement() clamps the computed current to this band and sets saturated_. For example,
// -5 % gives 3.2 mA, which is reported as 3.8 mA with the saturated bit.
constexpr double highestLoopCurrent = 20.5;

// The access code's name as a std::string, so it can sit in the sets and maps below and be passed
// to value() and set().
const std::string accessCodeVariable(core::accessCodeVariable);

// Parameters that live in two places of the description: writing one writes both.
const std::vector<std::pair<std::string, std::string>> mirroredParameters{
    {"phys_device_bus_address", "polling_address"},
    {"phys_tag_desc", "tag"},
};

// What the device reports about itself; never taken from a state file.
const std::set<std::string> identityVariables{
    "manufacturer_id",      "device_type",       "device_id",         "request_preambles",       "universal_revision",
    "transmitter_revision", "software_revision", "hardware_revision", "physical_signaling_code", "device_flags"};

// What the device computes or reports for each answer; never kept between runs.
const std::set<std::string> computedVariables{"response_code",
                                              "device_status",
                                              "comm_status",
                                              "manu_meas_value_main",
                                              "manu_meas_value_temperature",
                                              "manu_analog_value",
                                              "meas_value_units",
                                              "unit_manu_mode",
                                              "unit_manu_alarm_delay",
                                              "meas_lower_sensor_limit",
                                              "meas_upper_sensor_limit",
                                              "meas_percent_range",
                                              "meas_analog_value"};

// The calibration values a sensor reset returns to their defaults.
const std::vector<std::string> sensorParameters{"manu_pv_offset", "manu_pv_process_entry", "manu_temperature_offset",
                                                "manu_temperature_process_entry", "manu_temperature_MTC_entry"};
// What a general reset keeps: who the device is and how it is reached.
const std::set<std::string> keptByGeneralReset{"tag",
                                               "message",
                                               "descriptor",
                                               "date",
                                               "final_assembly_number",
                                               "polling_address",
                                               "response_preambles",
                                               "phys_tag_desc",
                                               "phys_device_bus_address",
                                               accessCodeVariable};

// The selectors and the parameters they switch: each selection keeps its own.
const std::string outputSelector = "manu_output_select_output";
// Every selector in the set below is recorded before a write, but only these three build the keys
// in switchSelection(). manu_relay_number only stops relay parameters from counting it as one of
// theirs.
const std::string relaySelector = "manu_relay_select_relay";
const std::string pairSelector = "manu_output_tab_pair_select";
const std::set<std::string> selectors{outputSelector, relaySelector, pairSelector, "manu_relay_number"};

// Pair parameters follow both the output and the pair selector, so they form their own group.
bool isPairParameter(const std::string& name) {
    return name.starts_with("manu_output_tab_val_") || name == "manu_output_tab_status";
}
// Pair parameters and selectors are excluded, so each name belongs to at most one of the three
// groups and is stored in one selection only.
bool isOutputParameter(const std::string& name) {
    return (name.starts_with("manu_output_") || name.starts_with("manu_output2_")) && !isPairParameter(name) &&
           !selectors.contains(name);
}
bool isRelayParameter(const std::string& name) { return name.starts_with("manu_relay_") && !selectors.contains(name); }

// The JSON text of a value, so a selection key reads like manu_output_select_output=1, with text
// values in quotes.
std::string textOf(const Variant& value) { return refhost::toJson(value).dump(); }

// Whether a DATE value is a day the three bytes carry (not "2037-02-00").
bool carriesCalendarDay(const Variant& value) {
    // A value that is not text can never be a carried day, so refusal() answers code 2 for it.
    if (!value.holds<std::string>()) {
        return false;
    }
    // A text that does not parse as a date also counts as no day, so refusal() answers instead of
    // throwing.
    try {
        return hart::isCarriedDate(hart::parseDate(value.get<std::string>()));
    } catch (const hart::ValueError&) {
        return false;
    }
}

// Why the last save of each state file failed, so that a lasting fault is said
// once rather than at every request; a file that saves again leaves it.
struct StateProblems {
    // Guards byFile when several transmitters in one process save at once. The key is the state
    // file path.
    std::mutex mutex;
    std::map<std::string, std::string> byFile;
};
// A function-local static, so every Transmitter in the process shares one record and it is created
// on first use.
StateProblems& stateProblems() {
    static StateProblems problems;
    return problems;
}

}  // namespace

// Counts milliseconds from the moment this function is called, not from process start, so every
// clock made by it begins near zero.
Clock steadyClock() {
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    };
}

namespace {

// Registers and describes every item before the codec is built from the session. The codec reads
// the transactions that this description produces.
refhost::Session& prepared(refhost::Session& session) {
    session.registerAll();
    session.describeRegisteredItems();
    return session;
}

}  // namespace

// The order of the calls matters. stateValue() needs defaults_ filled by loadDefaults() and
// overridden by applyIdentity(), and the address needs the identity values.
Transmitter::Transmitter(const refhost::Component& component, Options options)
    : options_(std::move(options)), session_(component), codec_(prepared(session_)), random_(options_.faults.seed) {
    // Records whether each command reads or writes. A command without a number lands under -1, and
    // one without an operation counts as a read. handle() later looks commands up here with at().
    for (const auto& ref : session_.commandList.entries) {
        host::Ref<host::IDDHartCommand> object = session_.model.objects().newHartCommand();
        session_.dataModel().ComputeCmdAttrs(session_.kernel, session_.model, ref->Name(), object);
        const auto& command = dynamic_cast<const refhost::HartCommand&>(*object);
        operations_[command.number.value_or(-1)] = command.operation.value_or(host::operationRead);
    }
    loadDefaults();
    applyIdentity();
    loadState();
    // With openLock, a device that was saved locked starts unlocked, and the save below records
    // that.
    if (options_.openLock && integer(accessCodeVariable) == core::accessCodes().lock) {
        set(accessCodeVariable, core::accessCodes().unlock);
    }
    // Only the low six bits of the manufacturer id go into the long address. For example, 0x7A
    // becomes 0x3A, and addressedToUs() masks the request the same way.
    address_ = hart::Address::longForm(static_cast<std::uint8_t>(integer("manufacturer_id") & 0x3F),
                                       static_cast<std::uint8_t>(integer("device_type")),
                                       static_cast<std::uint32_t>(integer("device_id")));
    // Computed values are filled in before the first save. saveState() writes only if the text
    // differs from what loadState() read.
    updateMeasurement();
    saveState();
}

// ---- values -------------------------------------------------------------------

refhost::Variable Transmitter::describe(const std::string& name) {
    // The attributes are computed under the current values, so the same name can describe
    // differently once values change. writableWhenOpen() depends on this.
    host::Ref<host::IDDVariable> probe = session_.model.objects().newVariable();
    session_.dataModel().ComputeVarAttrs(session_.kernel, session_.model, name, probe);
    return dynamic_cast<const refhost::Variable&>(*probe);
}

// Any answer other than host::False counts as valid.
bool Transmitter::valid(const std::string& name) {
    host::Ref<host::IDDVariable> probe = session_.model.objects().newVariable();
    return session_.dataModel().ComputeVarValidity(session_.kernel, session_.model, name, probe) != host::False;
}

const Variant& Transmitter::value(const std::string& name) const { return session_.variable(name).value; }

std::int32_t Transmitter::integer(const std::string& name) const { return static_cast<std::int32_t>(number(name)); }

double Transmitter::number(const std::string& name) const { return value(name).number().value_or(0.0); }

void Transmitter::set(const std::string& name, const Variant& value) { session_.setValue(name, value); }

// Gives every variable of the description a starting value and records it in defaults_. That map
// later decides what is saved, what may be restored and what a reset returns to.
void Transmitter::loadDefaults() {
    // A plausible value, when one is known, wins over the description's own default.
    const auto& plausible = plausibleValues();
    for (const auto& item : session_.model.items().inOrder()) {
        if (!item->VariableView()) {
            continue;
        }
        const auto name = item->ItemRef()->Name();
        Variant start;
        if (const auto found = plausible.find(name); found != plausible.end()) {
            start = found->second;
        } else {
            const auto described = describe(name);
            const auto& type = dynamic_cast<const refhost::VariableType&>(*described.type);
            // The description's default is taken only if it names one of the enum entries.
            // Otherwise the bit default is used, and without either the start value stays empty.
            const bool isEntry = std::any_of(type.enums.begin(), type.enums.end(),
                                             [&](const auto& entry) { return entry.first == type.defaultValue; });
            // An empty start excludes the variable from the state file, and stateValue() refuses
            // it.
            if (type.defaultValue && isEntry) {
                start = *type.defaultValue;
            } else if (type.bitDefaultValue) {
                start = *type.bitDefaultValue;
            }
        }
        // Even empty starts are recorded, so switchSelection() and resetToDefaults() can walk
        // every name.
        defaults_[name] = start;
        set(name, start);
    }
    // The access code always starts unlocked, whatever the description says.
    defaults_[accessCodeVariable] = core::accessCodes().unlock;
    set(accessCodeVariable, core::accessCodes().unlock);
}

// Writes the identity options over the defaults. These values become the defaults, so a reset and
// stateValue() see them.
void Transmitter::applyIdentity() {
    const auto& identity = options_.identity;
    // Without an explicit option, the value comes from the description when exactly one enum entry
    // exists. Zero or several entries give an empty value.
    const auto onlyEntry = [&](const std::string& name) {
        const auto described = describe(name);
        const auto& type = dynamic_cast<const refhost::VariableType&>(*described.type);
        return type.enums.size() == 1 ? Variant(type.enums.front().first) : Variant();
    };
    // The polling address and the tag are written under both of their mirrored names, so the two
    // names agree from the start.
    const std::map<std::string, Variant> values{
        {"manufacturer_id",
         identity.manufacturerId ? Variant(std::int32_t{*identity.manufacturerId}) : onlyEntry("manufacturer_id")},
        {"device_type", identity.deviceType ? Variant(std::int32_t{*identity.deviceType}) : onlyEntry("device_type")},
        {"device_id", static_cast<std::int32_t>(identity.deviceId)},
        {"request_preambles", std::int32_t{identity.requestPreambles}},
        {"response_preambles", std::int32_t{identity.responsePreambles}},
        {"universal_revision", std::int32_t{identity.universalRevision}},
        {"transmitter_revision", std::int32_t{identity.transmitterRevision}},
        {"software_revision", std::int32_t{identity.softwareRevision}},
        {"hardware_revision", std::int32_t{identity.hardwareRevision}},
        {"polling_address", std::int32_t{identity.pollingAddress}},
        {"phys_device_bus_address", std::int32_t{identity.pollingAddress}},
        {"tag", identity.tag},
        {"phys_tag_desc", identity.tag},
    };
    // Each entry is both the default and the current value.
    for (const auto& [name, value] : values) {
        defaults_[name] = value;
        set(name, value);
    }
}

// ---- state file -------------------------------------------------------------------

json Transmitter::stateJson() const {
    // Saves exactly the names that stateValue() accepts: non-identity, non-computed and with a
    // non-empty default. A saved file therefore always reloads.
    json values = json::object();
    for (const auto& [name, start] : defaults_) {
        if (!identityVariables.contains(name) && !computedVariables.contains(name) && !start.isEmpty()) {
            values[name] = refhost::toJson(value(name));
        }
    }
    // Stored selections are saved under their key text, such as manu_relay_select_relay=2.
    json selections = json::object();
    for (const auto& [key, parameters] : selections_) {
        auto& selection = selections[key] = json::object();
        for (const auto& [name, parameter] : parameters) {
            selection[name] = refhost::toJson(parameter);
        }
    }
    // Format 1 is the only format restoreState() accepts.
    json state = {{"format", 1},
                  {"configuration_changed", configurationChanged_},
                  {"values", values},
                  {"selections", selections}};
    // An empty audit log leaves the member out, and restoreState() then keeps keptAudit_ as it
    // was.
    if (!keptAudit_.empty()) {
        // As the read audit log message carries it: one codec for the wire and the file.
        hart::ip::AuditLog log;
        log.records = keptAudit_;
        // Written as one hex string without separators, which restoreState() reads back with
        // fromHex.
        state["audit_log"] = hart::toHex(hart::ip::encodeAuditLog(log), "");
    }
    return state;
}

// Replaces the kept records and saves at once, rather than waiting for the next answer.
void Transmitter::keepAudit(std::vector<hart::ip::AuditRecord> records) {
    keptAudit_ = std::move(records);
    saveState();
}

void Transmitter::loadState() {
    const auto& path = options_.stateFile;
    // Without a path the device keeps nothing between runs.
    if (path.empty()) {
        return;
    }
    // A folder, a FIFO or a device is refused before it is read (a FIFO would never end).
    static_cast<void>(refhost::outputTarget(path));
    // The error_code form makes a path that cannot be checked count as absent instead of throwing,
    // so the device starts from its defaults.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) {
        return;
    }
    // Read errors are rethrown as StateFileError, keeping the reader's message.
    json document;
    try {
        document = refhost::readJsonFile(path);
    } catch (const refhost::BadInput& error) {
        throw StateFileError(std::string("state file: ") + error.what());
    }
    // Content errors are rethrown with the path named in front.
    try {
        restoreState(document);
    } catch (const std::invalid_argument& error) {
        throw StateFileError("state file " + path + ": " + error.what());
    }
}

// Takes a parsed state file into the live values. Any member of the wrong kind throws
// std::invalid_argument, and values set before the throw stay set.
void Transmitter::restoreState(const json& document) {
    const auto member = [&](const char* key) -> const json* {
        const auto found = document.find(key);
        return found == document.end() ? nullptr : &*found;
    };
    // Each member is looked up once. An absent member becomes nullptr, which the checks below tell
    // apart from a present one of the wrong kind.
    if (!document.is_object()) {
        throw std::invalid_argument("not a simulator state (a JSON object)");
    }
    const auto* format = member("format");
    const auto* values = member("values");
    const auto* selections = member("selections");
    const auto* changed = member("configuration_changed");
    const auto* audit = member("audit_log");
    // Only format and values are required. The selections and the changed flag are checked only
    // when present.
    if (format == nullptr || *format != 1 || values == nullptr || !values->is_object() ||
        (selections != nullptr && !selections->is_object()) || (changed != nullptr && !changed->is_boolean())) {
        throw std::invalid_argument(
            R"(not a simulator state (format 1 with "values", "selections" and "configuration_changed"))");
    }
    // stateValue() converts each value and rejects unknown, identity and computed names, so a file
    // cannot change who the device is.
    for (const auto& [name, item] : values->items()) {
        set(name, stateValue(name, item));
    }
    if (selections != nullptr) {
        for (const auto& [key, parameters] : selections->items()) {
            if (!parameters.is_object()) {
                throw std::invalid_argument("selection " + refhost::quotedText(key) + " is no object");
            }
            for (const auto& [name, item] : parameters.items()) {
                selections_[key][name] = stateValue(name, item);
            }
        }
    }
    // An absent flag means false.
    configurationChanged_ = changed != nullptr && changed->get<bool>();
    if (audit != nullptr) {
        try {
            // A non-string audit member is decoded as empty text. Any decoding exception becomes
            // std::invalid_argument.
            keptAudit_ =
                hart::ip::decodeAuditLog(hart::fromHex(audit->is_string() ? audit->get<std::string>() : "")).records;
        } catch (const std::exception& error) {
            throw std::invalid_argument(std::string("\"audit_log\" is no audit log: ") + error.what());
        }
    }
    // Records the restored state as already saved, so the constructor's saveState() writes only if
    // something differs, such as a newly unlocked access code or a parameter the file lacked.
    savedState_ = stateJson().dump(1);
}

// A value from the state file, of the kind the parameter's default has.
Variant Transmitter::stateValue(const std::string& name, const json& item) const {
    // A name is accepted only if its default is non-empty and it is neither identity nor computed.
    // This is the same rule stateJson() uses to write.
    const auto start = defaults_.find(name);
    if (start == defaults_.end() || start->second.isEmpty() || identityVariables.contains(name) ||
        computedVariables.contains(name)) {
        throw std::invalid_argument(refhost::quotedText(name) + " is no parameter of the device");
    }
    const auto wrong = [&](const char* kind) {
        return std::invalid_argument(refhost::quotedText(name) + " must be " + kind + ", not " + item.dump());
    };
    // The default's kind decides what the file must hold: text, a float, or otherwise an integer.
    const auto& kind = start->second;
    if (kind.holds<std::string>()) {
        if (!item.is_string()) {
            throw wrong("a text");
        }
        return item.get<std::string>();
    }
    if (kind.holds<float>() || kind.holds<double>()) {
        const auto number = refhost::floatFromJson(item);
        if (!number) {
            throw wrong(R"(a FLOAT (a number in float range, "NaN", "Infinity" or "-Infinity"))");
        }
        return *number;
    }
    // Integers must fit int32. For example, 3000000000 is refused as not an integer.
    if (!item.is_number_integer() || item.get<std::int64_t>() < INT32_MIN || item.get<std::int64_t>() > INT32_MAX) {
        throw wrong("an integer");
    }
    return item.get<std::int32_t>();
}

// Writes the state file when the state text changed. A failure is reported once per distinct
// message, and the save is tried again on a later call.
void Transmitter::saveState() {
    if (options_.stateFile.empty()) {
        return;
    }
    auto text = stateJson().dump(1);
    // Unchanged state is not rewritten, so an ordinary read does not touch the file.
    if (text == savedState_) {
        return;
    }
    // A failed save is told on standard error, the operator's console, and the device answers on.
    auto& problems = stateProblems();
    // The lock covers both the write and the problem record, so two transmitters that share a file
    // neither interleave nor double-report.
    const std::scoped_lock lock(problems.mutex);
    try {
        refhost::replaceFile(options_.stateFile, text + "\n");
    } catch (const std::runtime_error& error) {
        // The same failure is reported only once. A different message for the same file is
        // reported again.
        auto& problem = problems.byFile[options_.stateFile];
        if (problem != error.what()) {
            problem = error.what();
            std::cerr << "the simulated device's state is not saved (tried again at its next change): " << problem
                      << std::endl;
        }
        // savedState_ keeps the old text, so the next call finds a difference and tries again.
        return;
    }
    savedState_ = std::move(text);
    // The recovery notice appears only if a failure had been recorded for this file.
    if (problems.byFile.erase(options_.stateFile) != 0) {
        std::cerr << "the simulated device's state is saved again in " << options_.stateFile << std::endl;
    }
}

// ---- answering ---------------------------------------------------------------------

bool Transmitter::silent() const { return options_.clock() < silentUntil_; }

// A stored count outside 2..20 is clamped. For example, 25 sends 20 preambles and 0 sends 2.
std::size_t Transmitter::responsePreambles() const {
    return static_cast<std::size_t>(std::clamp(integer("response_preambles"), 2, 20));
}

// Refreshes the measurement first, so the saturated and out-of-limits bits describe the current
// moment.
std::uint8_t Transmitter::deviceStatus() {
    updateMeasurement();
    const auto bit = [](bool set, std::uint8_t mask) { return set ? mask : std::uint8_t{0}; };
    // Command 48 has something to say while a transmitter-specific status bit is set.
    const bool moreStatus = std::any_of(transmitterStatusVariables.begin(), transmitterStatusVariables.end(),
                                        [this](const char* name) { return integer(name) != 0; });
    return static_cast<std::uint8_t>(
        bit(configurationChanged_, statusConfigurationChanged) | bit(coldStart_, statusColdStart) |
        bit(moreStatus, statusMoreStatus) | bit(fixedCurrent_.has_value(), statusCurrentFixed) |
        bit(saturated_, statusCurrentSaturated) | bit(pvOutOfLimits_, statusPvOutOfLimits));
}

// A short-form address is answered only for command 0 at our polling address. Broadcast is
// answered only for command 11, whose tag carriesOurTag() checks later. A long address must match
// our six manufacturer bits, device type and id.
bool Transmitter::addressedToUs(const hart::Frame& request) const {
    const auto& to = request.address;
    if (!to.isLong) {
        return request.command == commandReadUniqueIdentifier && to.pollingAddress == integer("polling_address");
    }
    if (to == hart::Address::broadcast(to.primaryMaster)) {
        return request.command == commandReadWithTag;
    }
    return (to.manufacturerId & 0x3F) == (address_.manufacturerId & 0x3F) && to.deviceType == address_.deviceType &&
           to.deviceId == address_.deviceId;
}

// Decodes the raw bytes and hands the frame to the other overload.
std::optional<Reply> Transmitter::answer(hart::ByteView request, hart::Medium medium) {
    try {
        return answer(hart::decodeFrame(request, medium), medium);
    } catch (const hart::FrameError&) {
        return std::nullopt;  // a garbled request is not answered: the master repeats it
    }
}

// The order matters. Filtering comes first, then the fault draws, then handling, then the status
// and reset bookkeeping, then the save, and only then are loss, corruption and delay applied.
std::optional<Reply> Transmitter::answer(const hart::Frame& request, hart::Medium medium) {
    if (request.type != hart::FrameType::request || silent()) {
        return std::nullopt;
    }
    // With answersOtherAddresses, a short-form command 0 for another polling address gets a reply
    // with code codeCommunicationError and no data. This path draws no random numbers and saves
    // nothing.
    if (!addressedToUs(request)) {
        if (!options_.answersOtherAddresses || request.address.isLong ||
            request.command != commandReadUniqueIdentifier) {
            return std::nullopt;
        }
        hart::Frame reply;
        reply.type = hart::FrameType::reply;
        reply.address = request.address;
        reply.command = request.command;
        reply.responseCode = codeCommunicationError;
        return Reply{frameBytes(reply, medium)};
    }
    // Every request draws the same numbers, so a seed replays the same faults whatever the answers.
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // The four draws are always made in this order, even when busy wins, so every later request
    // sees the same sequence.
    const bool busy = chance(random_) < options_.faults.busyAnswers;
    const bool lost = chance(random_) < options_.faults.lostReplies;
    const bool corrupted = chance(random_) < options_.faults.corruptedChecksums;
    const bool delayed = chance(random_) < options_.faults.delayedAnswers;

    hart::Frame reply;
    reply.type = hart::FrameType::reply;
    reply.address = request.address;
    reply.address.burst = false;
    reply.command = request.command;

    Outcome outcome;
    // A busy answer skips the transaction entirely, so nothing is read or written.
    if (busy) {
        outcome = {codeBusy, false};
    } else {
        std::uint8_t refused = 0;
        // transactionFor() reports its reason through refused when it finds no transaction.
        const auto transaction = transactionFor(request, refused);
        if (!transaction) {
            outcome = {refused, false};
        } else if (request.command == commandReadWithTag && !carriesOurTag(**transaction, request)) {
            // No reply is given, and the cold start flag and the state file stay untouched.
            return std::nullopt;  // command 11 is answered only by the device with that tag
        } else {
            outcome = handle(**transaction, request);
        }
        // The first two reply fields hold the response code and the status. They are set so the
        // codec encodes the full reply, and the part after the status bytes becomes the data,
        // because the Frame carries the status separately.
        if (outcome.responseCode == codeSuccess && outcome.withData) {
            set((*transaction)->reply.fields[0].variable, std::int32_t{codeSuccess});
            set((*transaction)->reply.fields[1].variable, std::int32_t{deviceStatus()});
            try {
                const auto bytes = codec_.encodeReply(**transaction);
                reply.data.assign(bytes.begin() + hart::statusSize, bytes.end());
            } catch (const std::invalid_argument&) {
                // A value the reply cannot carry: the device reports its own fault instead of data.
                outcome = {allowed(**transaction, {codeDeviceSpecific}), false};
            }
        }
    }
    reply.responseCode = outcome.responseCode;
    // The status is taken again after handling, so a write's changed-configuration bit is already
    // reported in its own reply.
    reply.deviceStatus = deviceStatus();
    // Cold start is cleared by the first reply that is not busy, even if that reply is then lost.
    if (coldStart_ && reply.responseCode != codeBusy) {
        coldStart_ = false;  // reported once
    }
    // The restart comes after the reply is built, so command 42 is still answered. Later requests
    // meet silence until restartTime has passed, and then the cold start bit.
    if (request.command == commandMasterReset && outcome.responseCode == codeSuccess) {
        restart();
    }
    // The save happens before the loss check, so a write whose reply is lost is still kept.
    saveState();
    if (lost) {
        return std::nullopt;
    }
    Reply answer{frameBytes(reply, medium)};
    if (corrupted) {
        // Flipping every bit of the last byte guarantees a checksum mismatch.
        answer.bytes.back() ^= 0xFF;
    }
    if (delayed) {
        answer.delay = options_.faults.delay;
    }
    return answer;
}

// Data shorter than the request's layout means no match. Otherwise a non-constant field named tag
// must equal our stored tag.
bool Transmitter::carriesOurTag(const refhost::DescribedTransaction& transaction, const hart::Frame& request) const {
    if (request.data.size() < transaction.request.size) {
        return false;
    }
    const auto fields = refhost::CommandCodec::readRequest(transaction, request.data);
    return std::any_of(fields.begin(), fields.end(), [&](const auto& field) {
        return !field.field->isConstant && field.field->variable == "tag" && field.value == value("tag");
    });
}

// Only the serial medium sends preambles.
hart::Bytes Transmitter::frameBytes(const hart::Frame& reply, hart::Medium medium) const {
    return hart::encodeFrame(reply, medium == hart::Medium::serial ? responsePreambles() : 0);
}

// Returns the described transaction for the command, or nullopt with refusal set to code 64, 5 or
// 2.
std::optional<const refhost::DescribedTransaction*> Transmitter::transactionFor(const hart::Frame& request,
                                                                                std::uint8_t& refusal) {
    const auto numbers = codec_.transactionNumbers(request.command);
    // An unknown command and a command listed in refusedCommands both answer code 64.
    if (numbers.empty() || options_.refusedCommands.contains(request.command)) {
        refusal = codeNotImplemented;
        return std::nullopt;
    }
    // A single transaction is taken without comparing any constants.
    if (numbers.size() == 1) {
        return &codec_.transaction(request.command, numbers.front());
    }
    // Transactions that share a command tell apart by the constants of their
    // requests (the index of commands 144 and 145); of those, the device takes
    // the one whose variables are valid under its own values.
    bool tooShort = false;
    for (const int number : numbers) {
        const auto& transaction = codec_.transaction(request.command, number);
        bool matches = true;
        for (const auto& field : transaction.request.fields) {
            if (!field.isConstant) {
                continue;
            }
            // A constant that lies beyond the request data rules that transaction out and
            // remembers the short data.
            if (field.offset >= request.data.size()) {
                tooShort = true;
                matches = false;
            } else if (request.data[field.offset] != field.constant) {
                matches = false;
            }
        }
        if (!matches) {
            continue;
        }
        const auto& reply = transaction.reply.fields;
        // Reply fields after the status bytes must be constant or valid under the current values.
        const bool allValid = std::all_of(reply.begin() + hart::statusSize, reply.end(),
                                          [&](const auto& field) { return field.isConstant || valid(field.variable); });
        if (allValid) {
            return &transaction;
        }
    }
    // If any candidate's constant fell beyond the data, the answer is 5. Otherwise it is 2, for
    // example an index byte that no transaction carries.
    refusal = tooShort ? codeTooFewBytes : codeInvalidSelection;
    return std::nullopt;
}

// Returns the first preferred code that the transaction lists. Otherwise it returns 6 if listed,
// else the first preferred code even though it is unlisted. For example, {7, 16} with only 16
// listed gives 16, and with neither listed but 6 listed gives 6. The preferred list must not be
// empty.
std::uint8_t Transmitter::allowed(const refhost::DescribedTransaction& transaction,
                                  std::initializer_list<std::uint8_t> preferred) {
    const auto& codes = transaction.responseCodes->codes;
    const auto listed = [&](std::uint8_t code) {
        return std::any_of(codes.begin(), codes.end(), [&](const auto& known) { return known.code == code; });
    };
    for (const auto code : preferred) {
        if (listed(code)) {
            return code;
        }
    }
    return listed(codeDeviceSpecific) ? codeDeviceSpecific : *preferred.begin();
}

Transmitter::Outcome Transmitter::handle(const refhost::DescribedTransaction& transaction, const hart::Frame& request) {
    // Short request data answers code 5 before any field is read.
    if (request.data.size() < transaction.request.size) {
        return {allowed(transaction, {codeTooFewBytes}), false};
    }
    const auto fields = refhost::CommandCodec::readRequest(transaction, request.data);
    switch (request.command) {
        // Command 38 is handled here, before the lock check in write(), so it works on a locked
        // device.
        case commandResetConfigurationChanged:
            configurationChanged_ = false;
            return {};
        // Command 40 is also handled here. It never counts as a configuration change, and
        // updateMeasurement() applies the fixed current.
        case commandFixedCurrent: {
            const auto current = static_cast<float>(fields.front().value.number().value_or(0.0));
            if (current == 0.0F) {
                fixedCurrent_.reset();
            } else if (current > highestFixedCurrent) {
                return {allowed(transaction, {codeTooLarge}), false};
            } else if (current < lowestFixedCurrent) {
                return {allowed(transaction, {codeTooSmall}), false};
            } else {
                fixedCurrent_ = current;
            }
            return {};
        }
        default:
            break;
    }
    // A read succeeds with no change, and answer() then encodes the current values.
    if (operations_.at(transaction.command) != host::operationWrite) {
        return {};
    }
    return write(transaction, fields);
}

// Applies a write: it checks for a refusal, stores the fields, confirms the reply can carry them,
// marks the configuration changed and runs the follow-up effects.
Transmitter::Outcome Transmitter::write(const refhost::DescribedTransaction& transaction,
                                        const std::vector<refhost::FieldValue>& fields) {
    // A refused write changes nothing.
    if (const auto refused = refusal(transaction, fields)) {
        return {*refused, false};
    }
    // The selectors and the mode are recorded before storing, so afterWrite() can tell whether
    // they moved.
    std::map<std::string, Variant> before;
    for (const auto& name : selectors) {
        before[name] = value(name);
    }
    before["manu_mode"] = value("manu_mode");
    // emplace keeps the first old value if a variable appears twice, so a rollback restores the
    // true original.
    std::map<std::string, Variant> overwritten;
    for (const auto& [field, fieldValue] : fields) {
        if (!field->isConstant && !field->info) {
            overwritten.emplace(field->variable, value(field->variable));
            set(field->variable, fieldValue);
        }
    }
    // A value the reply cannot carry back is refused as the device's own fault, and nothing of it is kept.
    try {
        // The encoded bytes are discarded. This call only tests whether every new value can be
        // carried.
        static_cast<void>(codec_.encodeReply(transaction));
    } catch (const std::invalid_argument&) {
        for (const auto& [name, old] : overwritten) {
            set(name, old);
        }
        return {allowed(transaction, {codeDeviceSpecific}), false};
    }
    // Set only after the values have survived the encoding test.
    configurationChanged_ = true;
    ++configurationChanges_;
    afterWrite(fields, before);
    return {};
}

// Returns the code that refuses the write, or nullopt to accept it. Checks run in order: the lock,
// then each field's access, enum, date, NaN and description limits, then the device's own limits,
// then infinities.
std::optional<std::uint8_t> Transmitter::refusal(const refhost::DescribedTransaction& transaction,
                                                 const std::vector<refhost::FieldValue>& fields) {
    const auto codes = core::accessCodes();
    // A locked device refuses every write, preferring code 7 over 16.
    if (integer(accessCodeVariable) == codes.lock) {
        return allowed(transaction, {codeWriteProtected, codeAccessRestricted});
    }
    for (const auto& [field, fieldValue] : fields) {
        if (field->isConstant || field->info) {
            continue;
        }
        const auto described = describe(field->variable);
        // An item that is read only even with the configuration open (the unit
        // of a 145 write) may repeat what the device holds; it is not stored anew.
        if (!writable(described) && (fieldValue != value(field->variable) || writableWhenOpen(field->variable))) {
            return allowed(transaction, {codeAccessRestricted, codeWriteProtected});
        }
        const auto& type = dynamic_cast<const refhost::VariableType&>(*described.type);
        // The enum code must be one of the entries. For example, 5 against entries 0..3 answers
        // code 2, and a non-number reads as -1.
        if (type.typeCode == host::typeEnumerated) {
            const auto code = fieldValue.number().value_or(-1);
            if (std::none_of(type.enums.begin(), type.enums.end(),
                             [&](const auto& entry) { return entry.first == code; })) {
                return allowed(transaction, {codeInvalidSelection});
            }
        }
        if (type.typeCode == host::typeDate && !carriesCalendarDay(fieldValue)) {
            return allowed(transaction, {codeInvalidSelection});
        }
        // A text field has no further checks.
        const auto number = fieldValue.number();
        if (!number) {
            continue;
        }
        if (std::isnan(*number)) {
            return allowed(transaction, {codeInvalidSelection});
        }
        // Only the limit at index 0 of the description is checked.
        if (const auto max = type.maxValues.find(0);
            max != type.maxValues.end() && max->second.number() && *number > *max->second.number()) {
            return allowed(transaction, {codeTooLarge, codeInvalidSelection});
        }
        if (const auto min = type.minValues.find(0);
            min != type.minValues.end() && min->second.number() && *number < *min->second.number()) {
            return allowed(transaction, {codeTooSmall, codeInvalidSelection});
        }
    }
    // The limits of the device itself, beyond what the description says of each
    // variable: the range must lie within the sensor's limits and span at least the
    // minimum span, the damping must be one the filter has.
    const auto outsideDeviceLimits = [&]() -> std::optional<std::uint8_t> {
        // Takes the first non-constant, non-info field with that name, or nullopt if the write
        // does not carry it.
        const auto carried = [&](const std::string& name) -> std::optional<double> {
            for (const auto& [field, fieldValue] : fields) {
                if (!field->isConstant && !field->info && field->variable == name) {
                    return fieldValue.number();
                }
            }
            return std::nullopt;
        };
        if (const auto damping = carried("meas_damping_value")) {
            if (*damping < lowestDamping) {
                return allowed(transaction, {codeTooSmall, codeInvalidSelection});
            }
            if (*damping > highestDamping) {
                return allowed(transaction, {codeTooLarge, codeInvalidSelection});
            }
        }
        const auto upper = carried("meas_upper_range_value");
        const auto lower = carried("meas_lower_range_value");
        if (!upper && !lower) {
            return std::nullopt;
        }
        // The fields are not stored yet, so the limits checked are those of the current mode, not
        // of a mode written in the same request.
        updateMeasurement();  // the sensor limits of the mode the device is in now
        // An end that the write does not carry is taken from the stored range.
        const double upperValue = upper.value_or(number("meas_upper_range_value"));
        const double lowerValue = lower.value_or(number("meas_lower_range_value"));
        const double upperLimit = number("meas_upper_sensor_limit");
        const double lowerLimit = number("meas_lower_sensor_limit");
        // With limits -2..16, a lower end of -3 and an upper end of 20 answer 13. A lower end of
        // -3 with an upper end of 14 answers 10.
        const bool lowerTooHigh = lowerValue > upperLimit;
        const bool lowerTooLow = lowerValue < lowerLimit;
        const bool upperTooHigh = upperValue > upperLimit;
        const bool upperTooLow = upperValue < lowerLimit;
        if ((lowerTooHigh || lowerTooLow) && (upperTooHigh || upperTooLow)) {
            return allowed(transaction, {codeRangeBothOutOfLimits});
        }
        if (lowerTooHigh || lowerTooLow || upperTooHigh || upperTooLow) {
            std::uint8_t code = codeUpperRangeTooLow;
            if (lowerTooHigh) {
                code = codeLowerRangeTooHigh;
            } else if (lowerTooLow) {
                code = codeLowerRangeTooLow;
            } else if (upperTooHigh) {
                code = codeUpperRangeTooHigh;
            }
            return allowed(transaction, {code});
        }
        // A reversed range (upper below lower) is a falling output and allowed; a span
        // below the minimum is not. The command's "span too small" is only a warning,
        // which tells the host that the values were taken, so the refusal is the
        // device's own error.
        if (std::abs(upperValue - lowerValue) < number("meas_minimum_span")) {
            return allowed(transaction, {codeDeviceSpecific});
        }
        return std::nullopt;
    };
    if (const auto refused = outsideDeviceLimits()) {
        return refused;
    }
    // What no limit above caught: an infinite value is never a setting.
    for (const auto& [field, fieldValue] : fields) {
        if (const auto number = fieldValue.number(); !field->isConstant && number && std::isinf(*number)) {
            return *number > 0 ? allowed(transaction, {codeTooLarge, codeInvalidSelection})
                               : allowed(transaction, {codeTooSmall, codeInvalidSelection});
        }
    }
    return std::nullopt;
}

// An absent write-handling entry counts as writable. The handling was evaluated under the values
// current when describe() ran.
bool Transmitter::writable(const refhost::Variable& described) {
    const auto write = described.handling.find(host::handlingWrite);
    return write == described.handling.end() || write->second != host::False;
}

// Unlocks the access code only for the moment of the description, then puts back the exact
// previous value.
bool Transmitter::writableWhenOpen(const std::string& name) {
    const auto code = value(accessCodeVariable);
    set(accessCodeVariable, core::accessCodes().unlock);
    const bool open = writable(describe(name));
    set(accessCodeVariable, code);
    return open;
}

// Runs the effects of a stored write in order: mirroring, selection switching, then reset or mode
// change, which both close the configuration and restart.
void Transmitter::afterWrite(const std::vector<refhost::FieldValue>& fields,
                             const std::map<std::string, Variant>& before) {
    // Only the fields the write actually stored count.
    std::set<std::string> written;
    for (const auto& [field, fieldValue] : fields) {
        if (!field->isConstant && !field->info) {
            written.insert(field->variable);
        }
    }
    // If both mirrored names were written, the first one's value wins.
    for (const auto& [one, other] : mirroredParameters) {
        if (written.contains(one)) {
            set(other, value(one));
        } else if (written.contains(other)) {
            set(one, value(other));
        }
    }
    // Switching runs before any reset, so the leaving selection is stored with the values the
    // write left.
    switchSelection(before);
    // A value of 1 resets only the sensor calibration. Any other non-zero value resets everything
    // except identity and the kept set, and also drops every stored selection.
    if (written.contains("manu_reset_device") && integer("manu_reset_device") != 0) {
        if (integer("manu_reset_device") == 1) {
            resetToDefaults(sensorParameters);
        } else {
            std::vector<std::string> everything;
            for (const auto& [name, start] : defaults_) {
                if (!identityVariables.contains(name) && !keptByGeneralReset.contains(name)) {
                    everything.push_back(name);
                }
            }
            selections_.clear();
            resetToDefaults(everything);
        }
        set("manu_reset_device", std::int32_t{0});
        set(accessCodeVariable, std::int32_t{0});
        restart();
    } else if (value("manu_mode") != before.at("manu_mode")) {
        // A new measuring mode restarts the device, which closes its configuration.
        set(accessCodeVariable, std::int32_t{0});
        restart();
    }
}

// at() requires every name to be in defaults_.
void Transmitter::resetToDefaults(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        set(name, defaults_.at(name));
    }
}

// Each selection keeps its own parameters: leaving one stores them under its
// key, coming to one loads what it holds (the defaults the first time).
void Transmitter::switchSelection(const std::map<std::string, Variant>& before) {
    // The membership test of a group and the selector names whose values form its key.
    struct Group {
        bool (*member)(const std::string&);
        std::vector<std::string> keys;
    };
    // The key joins name=value for each selector. For example, manu_output_select_output=1
    // manu_output_tab_pair_select=2.
    const auto key = [](const std::map<std::string, Variant>& values, const std::vector<std::string>& names) {
        std::string text;
        for (const auto& name : names) {
            text += (text.empty() ? "" : " ") + name + "=" + textOf(values.at(name));
        }
        return text;
    };
    std::map<std::string, Variant> now;
    for (const auto& name : selectors) {
        now[name] = value(name);
    }
    // The pair group is keyed by both selectors, so switching outputs also swaps the pair table.
    const std::vector<Group> groups{{isOutputParameter, {outputSelector}},
                                    {isPairParameter, {outputSelector, pairSelector}},
                                    {isRelayParameter, {relaySelector}}};
    for (const auto& group : groups) {
        const auto from = key(before, group.keys);
        const auto to = key(now, group.keys);
        // An unchanged key means this group's parameters stay as they are.
        if (from == to) {
            continue;
        }
        // The leaving selection stores every member's current value. Since from and to differ,
        // storing never overwrites the entry about to be loaded.
        auto& left = selections_[from];
        for (const auto& [name, start] : defaults_) {
            if (group.member(name)) {
                left[name] = value(name);
            }
        }
        // The coming selection is loaded, or the defaults if it was never stored. Its entry is
        // then erased because the live values now hold it.
        const auto coming = selections_.find(to);
        for (const auto& [name, start] : defaults_) {
            if (group.member(name)) {
                set(name, coming == selections_.end() ? start : coming->second.at(name));
            }
        }
        if (coming != selections_.end()) {
            selections_.erase(coming);
        }
    }
}

// The device stays silent for restartTime, reports cold start on its next reply, and leaves fixed
// current mode.
void Transmitter::restart() {
    silentUntil_ = options_.clock() + options_.restartTime;
    coldStart_ = true;
    fixedCurrent_.reset();
}

// ---- the measurement -----------------------------------------------------------------

// A slow, smooth curve: pH around 7 with a ten-minute period, temperature
// around 25 degC with fifteen minutes; the mode decides what the primary value is.
void Transmitter::updateMeasurement() {
    // A frozen clock gives 0 s, so the wave is 0, pH is 7.0 and the temperature is 25 plus the
    // offset.
    const double seconds = options_.frozen ? 0.0 : std::chrono::duration<double>(options_.clock()).count();
    // The wave has a period of 600 s. For example, at 150 s it is 1, which gives pH 8.5.
    const double wave = std::sin(2.0 * std::numbers::pi * seconds / 600.0);
    const double temperature =
        25.0 + 3.0 * std::sin(2.0 * std::numbers::pi * seconds / 900.0) + number("manu_temperature_offset");
    const double pH = 7.0 + 1.5 * wave;
    // The electrode voltage is scaled by absolute temperature over 298.15. pH 8.5 at 25 °C gives
    // -59.16 × 1.5 = -88.74 mV.
    const double electrodeMillivolts = -59.16 * (pH - 7.0) * (273.15 + temperature) / 298.15;
    const double redoxMillivolts = 250.0 + 120.0 * wave;

    struct Profile {
        std::int32_t unit;
        double lowest, highest, value;
    };
    // The first profile holds for any mode other than 1 and 2, and each profile sets the unit, the
    // sensor limits and the raw value.
    Profile profile{59, -2.0, 16.0, pH};
    switch (integer("manu_mode")) {
        case 1:
            profile = {36, -1500.0, 1500.0, redoxMillivolts};
            break;
        case 2:
            profile = {57, 0.0, 100.0, 50.0 + 20.0 * wave};
            break;
        default:
            break;
    }
    // The offset moves the primary value before the limit and range checks below.
    const double pv = profile.value + number("manu_pv_offset");
    set("meas_value_units", profile.unit);
    set("unit_manu_mode", profile.unit);
    // The alarm delay counts seconds (unit 0) or minutes.
    set("unit_manu_alarm_delay", std::int32_t{integer("manu_alarm_delay_unit") == 0 ? 51 : 50});
    set("meas_lower_sensor_limit", static_cast<float>(profile.lowest));
    set("meas_upper_sensor_limit", static_cast<float>(profile.highest));
    set("manu_meas_value_main", static_cast<float>(pv));
    set("manu_meas_value_temperature", static_cast<float>(temperature));
    set("manu_analog_value", static_cast<float>(integer("manu_mode") == 0 ? electrodeMillivolts : redoxMillivolts));
    // The out-of-limits bit compares the offset value with the sensor limits of the active
    // profile.
    pvOutOfLimits_ = pv < profile.lowest || pv > profile.highest;

    const double lower = number("meas_lower_range_value");
    const double upper = number("meas_upper_range_value");
    // Equal range ends give 0 % rather than a division by zero. For example, a range of 0..14 with
    // pv 7 gives 50 %, which is 12 mA.
    const double percent = upper == lower ? 0.0 : (pv - lower) / (upper - lower) * 100.0;
    double current = 4.0 + 16.0 * percent / 100.0;
    saturated_ = false;
    // A fixed current overrides the computed one and is never reported as saturated.
    if (fixedCurrent_) {
        current = *fixedCurrent_;
    } else if (current < lowestLoopCurrent || current > highestLoopCurrent) {
        saturated_ = true;
        // For example, pv 15 on a range of 0..14 gives 107.1 % and 21.14 mA, which is clamped to
        // 20.5 mA.
        current = std::clamp(current, lowestLoopCurrent, highestLoopCurrent);
    }
    set("meas_percent_range", static_cast<float>(percent));
    set("meas_analog_value", static_cast<float>(current));
}

}  // namespace sim
