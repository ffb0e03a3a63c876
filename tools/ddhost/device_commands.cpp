/*
 * Registers the link, address, language and name options that the device commands share, and runs
 * `read` and `scan`. `read` resolves every typed name before the device is opened, then connects
 * and reads the asked names, or the replies of commands 3 and 2 when none are given. It prints a
 * line per value, or one JSON document, and explains each value it did not show. `scan` opens a
 * link and derives a scan policy from the link kind, the time the link took to open and any
 * --timeout or --retries typed. It then polls the addresses and prints each device as soon as it
 * answers. Its JSON is written only once the scan has finished.
 */
#include "tools/ddhost/device_commands.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <thread>

#include "access/access_codes.hpp"
#include "connect/device_url.hpp"
#include "connect/scan_timing.hpp"
#include "device/scan.hpp"
#include "hart/bytes.hpp"
#include "hart/status.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/describe.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"
#include "refhost/names.hpp"
#include "refhost/relations.hpp"
#include "refhost/session.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

// Without --all only polling addresses 0 to 15 are polled.
constexpr std::uint8_t scannedAddresses = 16;
// With --all every polling address from 0 to 63 is polled.
constexpr std::uint8_t allAddresses = 64;

}  // namespace

// The callback on --device sets deviceGiven only when the option is actually given, so a caller
// can tell a typed URL from the captured default.
void addLinkOptions(CLI::App& command, LinkOptions& options) {
    command
        .add_option("--device", options.device,
                    "sim, sim:FILE, hart-ip://HOST[:PORT], hart-ip+udp://HOST[:PORT], hart-ips://HOST[:PORT], "
                    "hart-ips+udp://HOST[:PORT] or serial:PATH")
        ->capture_default_str()
        ->each([&options](const std::string&) { options.deviceGiven = true; });
    // The range check keeps the per-reply wait between 1 ms and 600000 ms; 0 or a negative number
    // is a usage error.
    command.add_option("--timeout", options.timeoutMs, "milliseconds to wait for each reply")
        ->check(CLI::Range(1, 600000))
        ->capture_default_str();
    // At least one try is always made, and at most 100.
    command.add_option("--retries", options.retries, "tries before a device counts as silent")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
    command.add_flag("--trace", options.trace, "write every frame, both ways, to standard error");
    command.add_option("--psk-identity", options.pskIdentity,
                       "hart-ips:// and hart-ips+udp://: the identity of the pre-shared key");
    // CLI11 takes this value from DDHOST_PSK_FILE in the environment when the option is not typed.
    command
        .add_option(
            "--psk-file", options.pskFile,
            "hart-ips:// and hart-ips+udp://: the file with the pre-shared key in hex, readable by its owner only")
        ->envname("DDHOST_PSK_FILE");
}

void addAddressOption(CLI::App& command, int& address) {
    command.add_option("--address", address, "the device's polling address")
        ->check(CLI::Range(0, 63))
        ->capture_default_str();
}

void addDeviceOptions(CLI::App& command, LinkOptions& options, int& address) {
    addLinkOptions(command, options);
    addAddressOption(command, address);
}

// The link options are added first because get_option below looks them up by name and must find
// them.
CLI::Option* addOptionalDevice(CLI::App& command, LinkOptions& link, int& address, const std::string& use) {
    addLinkOptions(command, link);
    // The returned --device option lets the caller attach excludes or read count(), as `diff`
    // does.
    auto* device = command.get_option("--device");
    // Without --device no device is asked: the default the link options show would mislead.
    device->default_str("");
    device->description(use + ": " + device->get_description());
    addAddressOption(command, address);
    // Each of these options is a usage error without --device; --psk-file is not in the list, so
    // it alone does not demand --device.
    for (const char* linkOption : {"--address", "--timeout", "--retries", "--trace", "--psk-identity"}) {
        command.get_option(linkOption)->needs(device);
    }
    return device;
}

void addLanguageOption(CLI::App& command, std::string& language) {
    // IsMember turns any code other than the four listed into a usage error.
    command.add_option("--lang", language, "language of labels, units and entry texts (en, fr, de, kt)")
        ->check(CLI::IsMember({"en", "fr", "de", "kt"}))
        ->capture_default_str();
}

namespace {

// Why `read` shows no value for a variable the device did not give.
std::string notReadReason(const refhost::DeviceSession& device, const refhost::Variable& described,
                          const std::string& name) {
    // A reason the device session recorded for this name comes first.
    if (const auto reason = device.notGiven().find(name); reason != device.notGiven().end()) {
        return reason->second;
    }
    // Otherwise, if some plain read transaction carries the variable, it was asked for but missing
    // from the reply.
    const auto plainReads = device.plainReads();
    if (std::any_of(plainReads.begin(), plainReads.end(),
                    [&](const auto* read) { return refhost::carriedVariables(*read).contains(name); })) {
        return "the device did not give it";
    }
    // Otherwise no transaction reads it; when the description's read handling is explicitly False,
    // a write-only note is added.
    const auto reading = described.handling.find(host::handlingRead);
    const bool writeOnly = reading != described.handling.end() && reading->second == host::False;
    return std::string("no command reads it from the device") + (writeOnly ? " (it is write-only)" : "");
}

}  // namespace

// What read shows when no name is asked for: the data of commands 2 and 3 and the device status.
std::vector<std::string> defaultNames(const refhost::CommandCodec& codec) {
    // Command 3 is taken before command 2, each through its first transaction number, so both
    // commands must have at least one transaction.
    std::vector<std::string> names;
    for (const int command : {3, 2}) {
        for (const auto& field : codec.transaction(command, codec.transactionNumbers(command).front()).reply.fields) {
            // Constant and info fields, the response code and the status are skipped, and a
            // variable already taken is not added again; a variable in both replies therefore
            // keeps its place from command 3.
            if (!field.isConstant && !field.info && field.variable != "response_code" &&
                field.variable != "device_status" &&
                std::find(names.begin(), names.end(), field.variable) == names.end()) {
                names.push_back(field.variable);
            }
        }
    }
    // device_status is added once, after the fields of both commands, so it is always the last
    // name.
    names.emplace_back("device_status");
    return names;
}

std::string shownName(const refhost::ValueFormatter& formatter, const std::string& name, bool namesOnly) {
    return namesOnly ? name : formatter.labelled(name);
}

void addNamesOption(CLI::App& command, bool& namesOnly) {
    command.add_flag("--names", namesOnly, "show variables by name alone, not by label and name");
}

CLI::App* addReadCommand(CLI::App& app, ReadOptions& options) {
    auto* read = app.add_subcommand("read", "read variables from a device");
    addDeviceOptions(*read, options.link, options.address);
    read->add_option("names", options.variables, "variables to read (none: the dynamic variables and the loop)");
    read->add_flag("--json", options.json, "print the values as JSON (format 1)");
    addLanguageOption(*read, options.language);
    addNamesOption(*read, options.names);
    return read;
}

void readCommand(const refhost::Component& component, const ReadOptions& options, std::ostream& out) {
    // The URL is parsed first, so a malformed --device fails before the session is built.
    const auto url = devicelink::parseDeviceUrl(options.link.device);
    refhost::Session session(component);
    prepare(session);
    std::vector<std::string> resolved;
    resolved.reserve(options.variables.size());
    for (const auto& typed : options.variables) {
        resolved.push_back(refhost::resolveVariable(session, typed));  // refused before the device is opened
    }
    // Link notices go to standard error, keeping standard output for the values or the JSON
    // document.
    OpenedDevice opened(options.link, options.address, component, session, std::cerr);
    auto& device = opened.device();
    device.connect();
    // An empty list of typed names falls back to defaultNames, which is taken from the connected
    // device's codec.
    const auto asked = resolved.empty() ? defaultNames(device.codec()) : resolved;
    const refhost::ValueFormatter formatter(session, options.language);
    // The formatter's unit variables are passed so that the units the shown values refer to are
    // read in the same pass.
    const auto outcome = refhost::readVariables(device, asked, formatter.unitVariables());
    const auto& names = outcome.read;
    json skipped = json::object();
    // The names readVariables refused are recorded first, in the order they were asked, with their
    // reasons.
    for (const auto& name : asked) {
        if (const auto why = outcome.notRead.find(name); why != outcome.notRead.end()) {
            skipped[name] = why->second;
        }
    }
    // Describing a variable for its label and format evaluates its handling too, and with it the lock;
    // read shows no handling, so the access code stays on the device unless it was asked for.
    if (std::find(names.begin(), names.end(), core::accessCodeVariable) == names.end()) {
        device.leaveUnfetched(std::string(core::accessCodeVariable));
    }

    json values = json::object();
    json unitTexts = json::object();
    json labels = json::object();
    // Only names readVariables read reach this loop; a label is stored only when the description
    // gives a non-empty one.
    for (const auto& name : names) {
        if (const auto label = formatter.label(name); !label.empty()) {
            labels[name] = label;
        }
        // A name that was read but that the device did not give gets its reason from
        // notReadReason, and it has no value or unit.
        if (!device.gave(name)) {
            skipped[name] = notReadReason(device, *session.describeVariable(name), name);
            continue;
        }
        const auto& value = session.variable(name).value;
        values[name] = shownJson(name, value);
        // Units are left out for secret variables, so nothing beside their value hints at it.
        if (const auto unit = formatter.unit(name); !unit.empty() && !refhost::isSecret(name)) {
            unitTexts[name] = unit;
        }
        if (!options.json) {
            out << shownName(formatter, name, options.names) << ": " << formatter.shown(name, value).text() << "\n";
        }
    }
    // Skipped names are printed after all values, in the order they were added: refused names
    // first, then those the device did not give.
    if (!options.json) {
        for (const auto& [name, reason] : skipped.items()) {
            out << shownName(formatter, name, options.names) << ": not read, " << reason.get<std::string>() << "\n";
        }
        return;
    }
    // device_status is always included from the session, whether or not it was among the names
    // asked for.
    out << json{{"format", 1},
                {"device", url.text},
                {"values", values},
                {"units", unitTexts},
                {"labels", labels},
                {"skipped", skipped},
                {"device_status", valueJson(session.variable("device_status").value)}}
               .dump(2)
        << "\n";
}

CLI::App* addScanCommand(CLI::App& app, ScanOptions& options) {
    // The description names 0 to 15, matching scannedAddresses; --all widens the range.
    auto* scan = app.add_subcommand("scan", "list the devices that answer at polling addresses 0 to 15");
    addLinkOptions(*scan, options.link);
    // A scan waits as long as the link needs (refhost/scan_timing.hpp) unless told otherwise.
    scan->get_option("--timeout")
        ->description("milliseconds to wait for each reply (default: from the link's timing)")
        ->default_str("")
        ->each([&options](const std::string&) { options.timeoutGiven = true; });
    scan->get_option("--retries")
        ->description("tries before an address counts as silent (default: from the link)")
        ->default_str("")
        ->each([&options](const std::string&) { options.retriesGiven = true; });
    // --all switches addresses from 16 to 64.
    scan->add_flag("--all", options.all, "poll addresses 0 to 63");
    scan->add_flag("--json", options.json, "print the devices as JSON (format 1)");
    return scan;
}

namespace {

// Both outputs are built from this entry: the text line reads it back, so both show the same
// fields. tag_note appears only when the scan left a note about the tag.
json foundJson(const refhost::FoundDevice& device) {
    const auto& identity = device.identity;
    json entry{{"address", device.address},
               {"manufacturer_id", identity.manufacturerId},
               {"device_type", identity.deviceType},
               {"device_id", identity.deviceId},
               {"universal_revision", identity.universalRevision},
               {"transmitter_revision", identity.transmitterRevision},
               {"software_revision", identity.softwareRevision},
               {"hardware_revision", identity.hardwareRevision},
               {"tag", device.tag},
               {"matches", device.described}};
    if (!device.note.empty()) {
        entry["tag_note"] = device.note;
    }
    return entry;
}

// Device ids are printed in hex through hart::hexNumber. std::endl flushes, so each device appears
// as soon as it is found, even while the scan goes on.
void printFound(std::ostream& out, const json& found) {
    out << "address " << found["address"].get<int>() << ": tag \"" << found["tag"].get<std::string>() << "\"";
    if (found.contains("tag_note")) {
        out << " (not read: " << found["tag_note"].get<std::string>() << ")";
    }
    out << ", manufacturer " << hart::hexNumber(found["manufacturer_id"].get<std::uint32_t>(), 2) << ", device type "
        << hart::hexNumber(found["device_type"].get<std::uint32_t>(), 2) << ", device id "
        << hart::hexNumber(found["device_id"].get<std::uint32_t>(), 6) << ", revisions universal "
        << found["universal_revision"].get<int>() << ", transmitter " << found["transmitter_revision"].get<int>()
        << ", software " << found["software_revision"].get<int>() << ", hardware "
        << found["hardware_revision"].get<int>()
        << (found["matches"].get<bool>() ? ", the device of this description" : ", another device") << std::endl;
}

// Erases the progress line, so that what follows starts on a clean line.
void clearProgress(std::ostream* progress) {
    // \r returns to the line start and ESC [K erases to its end; with no progress stream nothing
    // is written.
    if (progress != nullptr) {
        *progress << "\r\x1b[K" << std::flush;
    }
}

}  // namespace

void scanCommand(const refhost::Component& component, const ScanOptions& options, std::ostream& out,
                 std::ostream* progress, const refhost::Clock& clock) {
    const auto url = devicelink::parseDeviceUrl(options.link.device);
    refhost::Session session(component);
    prepare(session);
    // The time taken to construct the Link is measured and handed to scanPolicy as one input of
    // its timing.
    const auto opening = clock.now();
    Link link(options.link, component, session, std::cerr, clock);
    // A typed --timeout or --retries overrides the link's timing; otherwise std::nullopt leaves it
    // to scanPolicy.
    const auto policy = refhost::scanPolicy(
        url.kind, clock.now() - opening,
        options.timeoutGiven ? std::optional(std::chrono::milliseconds(options.link.timeoutMs)) : std::nullopt,
        options.retriesGiven ? std::optional(options.link.retries) : std::nullopt);
    const std::uint8_t addresses = options.all ? allAddresses : scannedAddresses;
    // lastAddress is 15 by default and 63 with --all.
    const auto lastAddress = std::to_string(addresses - 1);
    refhost::ScanProgress shown;
    if (progress != nullptr) {
        // The progress line is redrawn in place for each polled address, but only when a progress
        // stream was given.
        shown.polling = [&](std::uint8_t address) {
            *progress << "\rscanning " << url.text << ": address " << static_cast<int>(address) << " of 0–"
                      << lastAddress << "\x1b[K" << std::flush;
        };
    }
    if (!options.json) {
        // In text mode each device is printed the moment it is found, after the progress line is
        // erased so the two do not share a line.
        shown.found = [&](const refhost::FoundDevice& device) {
            clearProgress(progress);
            printFound(out, foundJson(device));
        };
    }
    std::vector<refhost::FoundDevice> scanned;
    // On any exception the progress line is erased before rethrowing, so the error message starts
    // on a clean line.
    try {
        scanned = refhost::scanAddresses(session, link.transport(), addresses, policy, shown);
    } catch (...) {
        clearProgress(progress);
        throw;
    }
    clearProgress(progress);
    if (options.json) {
        json devices = json::array();
        for (const auto& device : scanned) {
            devices.push_back(foundJson(device));
        }
        // The JSON document records the timeout and tries the policy actually used, whether typed
        // or derived.
        out << json{{"format", 1},
                    {"device", url.text},
                    {"devices", devices},
                    {"timeout_ms", policy.timeout.count()},
                    {"tries", policy.tries}}
                   .dump(2)
            << "\n";
        return;
    }
    // The --all hint is shown only when the scan did not already cover every address.
    if (scanned.empty()) {
        out << "nothing found on " << url.text << " at 0–" << lastAddress << (options.all ? "" : "; --all scans 0–63")
            << "\n";
    }
}

// Blocks the calling thread for the whole wait.
void waitSeconds(std::int32_t seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

// The lambda holds `out` by reference, so the stream must outlive the returned function.
std::function<void(const std::string&)> noticesTo(std::ostream& out) {
    return [&out](const std::string& message) { out << "ddhost: " << message << "\n"; };
}

}  // namespace ddhost
