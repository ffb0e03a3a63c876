#include "tools/ddhost/device_commands.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "hart/status.hpp"
#include "link/device_url.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/method_run.hpp"
#include "refhost/session.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

constexpr std::uint8_t scannedAddresses = 16;
constexpr std::uint8_t allAddresses = 64;

}  // namespace

void addLinkOptions(CLI::App& command, LinkOptions& options) {
    command.add_option("--device", options.device, "sim, sim:FILE, hart-ip://HOST[:PORT] or hart-ip+udp://HOST[:PORT]")
        ->capture_default_str();
    command.add_option("--timeout", options.timeoutMs, "milliseconds to wait for each reply")
        ->check(CLI::Range(1, 600000))
        ->capture_default_str();
    command.add_option("--retries", options.retries, "tries before a device counts as silent")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
}

refhost::RetryPolicy retryPolicy(const LinkOptions& options) {
    refhost::RetryPolicy policy;
    policy.timeout = std::chrono::milliseconds(options.timeoutMs);
    policy.tries = options.retries;
    return policy;
}

namespace {

// Every item registered, so that the device's values have variables to arrive in.
void prepare(refhost::Session& session) {
    session.registerAll();
    session.describeRegisteredItems();
}

std::string hexText(std::int32_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (auto position = text.rbegin(); position != text.rend() && value != 0; ++position, value >>= 4) {
        *position = "0123456789ABCDEF"[value & 0xF];
    }
    return "0x" + text;
}

// The data a transaction's reply carries into variables.
std::set<std::string> carried(const refhost::DescribedTransaction& transaction) {
    std::set<std::string> names;
    for (const auto& field : transaction.reply.fields) {
        if (!field.isConstant && !field.info) {
            names.insert(field.variable);
        }
    }
    return names;
}

// Reads that send nothing of the host's: the transactions `read` may choose from.
std::vector<const refhost::DescribedTransaction*> plainReads(const refhost::CommandCodec& codec, bool universalOnly) {
    constexpr int commands = 256;
    constexpr int universalCommands = 32;
    std::vector<const refhost::DescribedTransaction*> reads;
    for (int command = 0; command < (universalOnly ? universalCommands : commands); ++command) {
        for (const auto number : codec.transactionNumbers(command)) {
            const auto& transaction = codec.transaction(command, number);
            const bool sendsValues = std::any_of(transaction.request.fields.begin(), transaction.request.fields.end(),
                                                 [](const auto& field) { return !field.isConstant; });
            if (transaction.defect.empty() && transaction.operation == host::operationRead && !sendsValues) {
                reads.push_back(&transaction);
            }
        }
    }
    return reads;
}

}  // namespace

std::set<std::string> readableNames(const refhost::CommandCodec& codec, bool universalOnly) {
    std::set<std::string> names;
    for (const auto* transaction : plainReads(codec, universalOnly)) {
        names.merge(carried(*transaction));
    }
    return names;
}

// The fewest transactions that carry every name: each time the one that carries most of what is left.
std::vector<const refhost::DescribedTransaction*> readPlan(const refhost::CommandCodec& codec,
                                                           std::set<std::string> wanted, bool universalOnly) {
    const auto reads = plainReads(codec, universalOnly);
    std::vector<const refhost::DescribedTransaction*> plan;
    while (!wanted.empty()) {
        const refhost::DescribedTransaction* best = nullptr;
        std::size_t bestCount = 0;
        for (const auto* transaction : reads) {
            const auto names = carried(*transaction);
            const auto count = static_cast<std::size_t>(
                std::count_if(wanted.begin(), wanted.end(), [&](const auto& name) { return names.contains(name); }));
            if (count > bestCount) {
                best = transaction;
                bestCount = count;
            }
        }
        if (best == nullptr) {
            throw refhost::BadInput("no read command carries " + refhost::shownText(*wanted.begin()) +
                                    (universalOnly ? " among the universal commands this device answers" : ""));
        }
        for (const auto& name : carried(*best)) {
            wanted.erase(name);
        }
        plan.push_back(best);
    }
    return plan;
}

namespace {

// What read shows when no name is asked for: the data of commands 2 and 3 and the device status.
std::vector<std::string> defaultNames(const refhost::CommandCodec& codec) {
    std::vector<std::string> names;
    for (const int command : {3, 2}) {
        for (const auto& field : codec.transaction(command, codec.transactionNumbers(command).front()).reply.fields) {
            if (!field.isConstant && !field.info && field.variable != "response_code" &&
                field.variable != "device_status" &&
                std::find(names.begin(), names.end(), field.variable) == names.end()) {
                names.push_back(field.variable);
            }
        }
    }
    names.emplace_back("device_status");
    return names;
}

// Variable -> the variable that holds its unit, from the unit relations.
std::map<std::string, std::string> unitVariables(refhost::Session& session) {
    std::map<std::string, std::string> units;
    for (const auto& item : session.model.items().inOrder()) {
        if (item->ItemRef()->Kind() != host::kindUnitRelation) {
            continue;
        }
        host::Ref<host::IDDUnitRelation> object = session.model.objects().newUnitRelation();
        session.dataModel().ComputeUnitSpecifier(session.kernel, session.model, item->ItemRef()->Name(), object);
        const auto& relation = dynamic_cast<const refhost::UnitRelation&>(*object);
        if (!relation.unitVariable || !relation.dependentItems) {
            continue;
        }
        for (const auto& dependent : std::static_pointer_cast<refhost::ItemRefList>(relation.dependentItems)->entries) {
            units[dependent->Name()] = relation.unitVariable->Name();
        }
    }
    return units;
}

// The entry text of an enumerated variable's value; empty when it has none.
std::string entryText(const refhost::Variable& variable) {
    const auto* type = dynamic_cast<const refhost::VariableType*>(variable.type.get());
    const auto number = variable.value.number();
    if (type == nullptr || !number || !variable.value.isInteger()) {
        return {};
    }
    for (const auto& [value, entry] : type->enums) {
        if (value == static_cast<std::int32_t>(*number) && entry) {
            return refhost::englishSection(entry->get_Description());
        }
    }
    return {};
}

json valueJson(const refhost::Variant& value) {
    if (value.holds<std::string>()) {
        return value.get<std::string>();
    }
    if (value.isEmpty()) {
        return nullptr;
    }
    if (value.isInteger()) {
        return static_cast<std::int64_t>(*value.number());
    }
    if (value.holds<float>()) {
        return std::stod(refhost::valueText(value));  // the digits the float holds, not its double expansion
    }
    return *value.number();
}

}  // namespace

CLI::App* addReadCommand(CLI::App& app, ReadOptions& options) {
    auto* read = app.add_subcommand("read", "read variables from a device");
    addLinkOptions(*read, options.link);
    read->add_option("--address", options.address, "the device's polling address")
        ->check(CLI::Range(0, 63))
        ->capture_default_str();
    read->add_option("names", options.names, "variables to read (none: the dynamic variables and the loop)");
    read->add_flag("--json", options.json, "print the values as JSON (format 1)");
    return read;
}

void readCommand(const refhost::Component& component, const ReadOptions& options, std::ostream& out) {
    const auto url = devicelink::parseDeviceUrl(options.link.device);
    refhost::Session session(component);
    prepare(session);
    for (const auto& name : options.names) {
        static_cast<void>(session.variable(name));  // an unknown name is refused before the device is opened
    }
    const auto transport = devicelink::openTransport(url, component, std::chrono::milliseconds(options.link.timeoutMs));
    refhost::DeviceSession device(session, *transport, static_cast<std::uint8_t>(options.address),
                                  retryPolicy(options.link));
    device.connect();
    const auto names = options.names.empty() ? defaultNames(device.codec()) : options.names;
    const auto units = unitVariables(session);
    std::set<std::string> wanted(names.begin(), names.end());
    for (const auto& name : names) {
        if (const auto unit = units.find(name); unit != units.end()) {
            wanted.insert(unit->second);
        }
    }
    for (const auto* transaction : readPlan(device.codec(), wanted, !device.isDescribedDevice())) {
        const auto reading = device.exchange(transaction->command, transaction->number);
        if (!reading.carriesData) {
            throw refhost::DeviceError(device.deviceName() + " refused command " +
                                       std::to_string(transaction->command) + " (transaction " +
                                       std::to_string(transaction->number) + "): " + reading.meaning.text);
        }
    }
    json values = json::object();
    json unitTexts = json::object();
    for (const auto& name : names) {
        const auto& variable = session.variable(name);
        values[name] = valueJson(variable.value);
        std::string line = name + ": " + refhost::valueText(variable.value);
        if (const auto unit = units.find(name); unit != units.end()) {
            unitTexts[name] = entryText(session.variable(unit->second));
        } else if (variable.constantUnit) {
            unitTexts[name] = refhost::englishSection(*variable.constantUnit);
        }
        if (unitTexts.contains(name)) {
            line += " " + unitTexts[name].get<std::string>();
        }
        if (name == "device_status") {
            line += " (" +
                    hart::describeBits(static_cast<std::uint8_t>(variable.value.number().value_or(0)),
                                       hart::deviceStatusBits) +
                    ")";
        } else if (const auto text = entryText(variable); !text.empty()) {
            line += " (" + text + ")";
        }
        if (!options.json) {
            out << line << "\n";
        }
    }
    if (options.json) {
        out << json{{"format", 1},
                    {"device", url.text},
                    {"values", values},
                    {"units", unitTexts},
                    {"device_status", valueJson(session.variable("device_status").value)}}
                   .dump(2)
            << "\n";
    }
}

CLI::App* addScanCommand(CLI::App& app, ScanOptions& options) {
    auto* scan = app.add_subcommand("scan", "list the devices that answer at polling addresses 0 to 15");
    addLinkOptions(*scan, options.link);
    scan->add_flag("--all", options.all, "poll addresses 0 to 63");
    scan->add_flag("--json", options.json, "print the devices as JSON (format 1)");
    return scan;
}

void scanCommand(const refhost::Component& component, const ScanOptions& options, std::ostream& out) {
    const auto url = devicelink::parseDeviceUrl(options.link.device);
    refhost::Session session(component);
    prepare(session);
    const auto transport = devicelink::openTransport(url, component, std::chrono::milliseconds(options.link.timeoutMs));
    json devices = json::array();
    const auto last = options.all ? allAddresses : scannedAddresses;
    for (std::uint8_t address = 0; address < last; ++address) {
        refhost::DeviceSession device(session, *transport, address, retryPolicy(options.link));
        try {
            device.connect();
        } catch (const refhost::NoAnswer&) {
            continue;
        }
        device.exchange(13, device.codec().transactionNumbers(13).front());
        const auto& identity = device.identity();
        devices.push_back({{"address", address},
                           {"manufacturer_id", identity.manufacturerId},
                           {"device_type", identity.deviceType},
                           {"device_id", identity.deviceId},
                           {"universal_revision", identity.universalRevision},
                           {"transmitter_revision", identity.transmitterRevision},
                           {"software_revision", identity.softwareRevision},
                           {"hardware_revision", identity.hardwareRevision},
                           {"tag", session.variable("tag").value.get<std::string>()},
                           {"matches", device.isDescribedDevice()}});
    }
    if (options.json) {
        out << json{{"format", 1}, {"device", url.text}, {"devices", devices}}.dump(2) << "\n";
        return;
    }
    if (devices.empty()) {
        out << "no device answered on " << url.text << "\n";
        return;
    }
    for (const auto& found : devices) {
        out << "address " << found["address"].get<int>() << ": tag \"" << found["tag"].get<std::string>()
            << "\", manufacturer " << hexText(found["manufacturer_id"].get<std::int32_t>(), 2) << ", device type "
            << hexText(found["device_type"].get<std::int32_t>(), 2) << ", device id "
            << hexText(found["device_id"].get<std::int32_t>(), 6) << ", revisions universal "
            << found["universal_revision"].get<int>() << ", transmitter " << found["transmitter_revision"].get<int>()
            << ", software " << found["software_revision"].get<int>() << ", hardware "
            << found["hardware_revision"].get<int>()
            << (found["matches"].get<bool>() ? ", the device of this description" : ", another device") << "\n";
    }
}

}  // namespace ddhost
