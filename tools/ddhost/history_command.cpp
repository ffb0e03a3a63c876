/*
 * Implements `ddhost history`: opens a history file for reading and, by the action the subcommand
 * set, lists its devices, lists one device's uploaded configuration versions, compares two
 * versions as ddhost diff does, writes one version out as a dataset file, or lists alarm events.
 * Devices are named by tag or key and resolved through the history. Each listing has a JSON form
 * with "format": 1 and a text form, the latter laid out in columns by printTable.
 */
#include "tools/ddhost/history_command.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <vector>

#include "refhost/bad_input.hpp"
#include "refhost/output_file.hpp"
#include "tools/ddhost/comparison.hpp"
#include "tools/ddhost/device_commands.hpp"
#include "tools/ddhost/diff_command.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

// "PH-01 (E1B4:3A5F21)": a device as the history's lines name it.
std::string named(const std::string& tag, const fleet::DeviceKey& key) {
    return refhost::shownText(tag) + " (" + fleet::keyText(key) + ")";
}

json optionalTime(const std::optional<history::Time>& time) {
    // A missing time becomes JSON null, so an absent value stays distinct from any time text.
    return time ? json(history::timeText(*time)) : json(nullptr);
}

// Rows of cells, each column as wide as its widest cell, two spaces apart.
void printTable(const std::vector<std::vector<std::string>>& rows, std::ostream& out) {
    // A first pass finds each column's widest cell; rows may differ in length, so widths grows to
    // the longest row.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size()) {
                // Pads every cell but the last to its column width plus two: a column holding
                // "Tag" and "PH-01" is 5 wide, so "Tag" gets 4 spaces. The last cell is never
                // padded, so no line ends in spaces.
                line += std::string(widths[column] - row[column].size() + 2, ' ');
            }
        }
        out << line << "\n";
    }
}

void showDevices(const history::History& store, const HistoryOptions& options, std::ostream& out) {
    const auto devices = store.devices();
    // JSON keeps the raw tag and gateway, while the text table passes them through shownText and
    // printableText.
    if (options.json) {
        auto listed = json::array();
        for (const auto& device : devices) {
            listed.push_back({{"key", fleet::keyText(device.key)},
                              {"tag", device.tag},
                              {"gateway", device.gateway},
                              {"polling_address", device.pollingAddress},
                              {"manufacturer", device.manufacturer},
                              {"device_type", device.deviceType},
                              {"first_seen", history::timeText(device.firstSeen)},
                              {"last_seen", history::timeText(device.lastSeen)},
                              {"silent_since", optionalTime(device.silentSince)},
                              {"versions", device.versions},
                              {"last_change", optionalTime(device.lastChange)},
                              {"open_alarms", device.openAlarms}});
        }
        out << json{{"format", 1}, {"history", options.file}, {"devices", listed}}.dump(2) << "\n";
        return;
    }
    // The empty notice is text only; JSON still prints an empty devices array.
    if (devices.empty()) {
        out << "no devices in the history " << options.file << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows{
        {"Tag", "Device", "Gateway", "Address", "Versions", "Last change", "Open alarms", "Answering"}};
    for (const auto& device : devices) {
        // A device that stopped answering shows when it went silent, otherwise when it was last
        // seen.
        rows.push_back(
            {refhost::shownText(device.tag), fleet::keyText(device.key), refhost::printableText(device.gateway),
             std::to_string(device.pollingAddress), std::to_string(device.versions),
             device.lastChange ? history::timeText(*device.lastChange) : "-", std::to_string(device.openAlarms),
             device.silentSince ? "silent since " + history::timeText(*device.silentSince)
                                : "seen " + history::timeText(device.lastSeen)});
    }
    printTable(rows, out);
}

std::string tagOf(const history::History& store, const fleet::DeviceKey& key) {
    const auto devices = store.devices();
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.key == key; });
    // An empty tag when the key is not among the listed devices; callers still pass it to named
    // and to the JSON.
    return device == devices.end() ? std::string() : device->tag;
}

void showVersions(const history::History& store, const HistoryOptions& options, std::ostream& out) {
    const auto key = store.resolveDevice(options.device);
    // The header uses the tag the device list holds now, while each version row shows the tag
    // recorded with that version.
    const auto tag = tagOf(store, key);
    const auto versions = store.versions(key);
    if (options.json) {
        auto listed = json::array();
        for (const auto& version : versions) {
            listed.push_back(
                {{"version", version.number}, {"time", history::timeText(version.time)}, {"tag", version.tag}});
        }
        out << json{{"format", 1}, {"device", fleet::keyText(key)}, {"tag", tag}, {"versions", listed}}.dump(2) << "\n";
        return;
    }
    if (versions.empty()) {
        out << named(tag, key) << ": no configuration uploaded yet\n";
        return;
    }
    out << named(tag, key) << ": " << versions.size() << (versions.size() == 1 ? " version" : " versions") << "\n";
    std::vector<std::vector<std::string>> rows{{"  Version", "Uploaded", "Tag"}};
    for (const auto& version : versions) {
        rows.push_back(
            {"  " + std::to_string(version.number), history::timeText(version.time), refhost::shownText(version.tag)});
    }
    printTable(rows, out);
}

// One version's dataset; BadInput naming the device and the versions it has when there is no such version.
std::string datasetOf(const history::History& store, const fleet::DeviceKey& key, const std::string& tag, int version) {
    if (auto dataset = store.dataset(key, version)) {
        return *dataset;
    }
    // The message gives the range from 1 to the last version's number: with versions up to 4,
    // asking for 7 says "has no version 7 (versions 1 to 4)".
    const auto versions = store.versions(key);
    throw refhost::BadInput(named(tag, key) + " has no version " + std::to_string(version) +
                            (versions.empty() ? std::string(": no configuration uploaded yet")
                                              : " (versions 1 to " + std::to_string(versions.back().number) + ")"));
}

bool showDiff(const refhost::Component& component, const history::History& store, const HistoryOptions& options,
              std::ostream& out) {
    const auto key = store.resolveDevice(options.device);
    const auto tag = tagOf(store, key);
    // Each side is named by its printable tag and version, such as "PH-01 version 2", so the diff
    // says which version each value comes from.
    const auto where = [&](int version) { return refhost::printableText(tag) + " version " + std::to_string(version); };
    // Both datasets are fetched before comparing, so a missing version throws BadInput before
    // anything is printed.
    ComparedSide a(component, where(options.versionA), datasetOf(store, key, tag, options.versionA));
    ComparedSide b(component, where(options.versionB), datasetOf(store, key, tag, options.versionB));
    DiffOptions shown;
    shown.all = options.all;
    shown.language = options.language;
    shown.json = options.json;
    std::set<std::string> leftOut;
    // Without --all the variables the first side's description marks as dynamic are left out, so
    // measured values and status do not show as changes.
    if (!options.all) {
        leftOut = a.leaveOutDynamic();
    }
    // The result of showDifferences is returned unchanged and is the only result of historyCommand
    // that can be false.
    return showDifferences(shown, a, b, std::move(leftOut), out);
}

void exportVersion(const history::History& store, const HistoryOptions& options, std::ostream& out) {
    // outputTarget is called first with its result discarded, before the device is resolved, the
    // version is fetched or the file is replaced.
    static_cast<void>(refhost::outputTarget(options.output));
    const auto key = store.resolveDevice(options.device);
    const auto tag = tagOf(store, key);
    const auto dataset = datasetOf(store, key, tag, options.versionA);
    refhost::replaceFile(options.output, dataset);
    out << "wrote version " << options.versionA << " of " << named(tag, key) << " to " << options.output << "\n";
}

void showAlarms(const history::History& store, const HistoryOptions& options, std::ostream& out) {
    // An empty DEVICE means the alarms of every device, passed as std::nullopt.
    const auto device =
        options.device.empty() ? std::nullopt : std::optional<fleet::DeviceKey>(store.resolveDevice(options.device));
    const auto events = options.openOnly ? store.openAlarms(device) : store.alarmEvents(device);
    if (options.json) {
        auto listed = json::array();
        for (const auto& event : events) {
            listed.push_back({{"time", history::timeText(event.time)},
                              {"device", fleet::keyText(event.device)},
                              {"tag", event.tag},
                              {"event", event.raised ? "raised" : "cleared"},
                              {"category", refhost::severityKey(event.alarm.severity)},
                              {"variable", event.alarm.variable},
                              {"mask", event.alarm.mask},
                              {"text", event.alarm.text}});
        }
        out << json{{"format", 1}, {"open_only", options.openOnly}, {"alarms", listed}}.dump(2) << "\n";
        return;
    }
    if (events.empty()) {
        out << (options.openOnly ? "no open alarms" : "no alarms") << " in the history " << options.file << "\n";
        return;
    }
    // Unlike the other tables, these rows have no header row.
    std::vector<std::vector<std::string>> rows;
    rows.reserve(events.size());
    for (const auto& event : events) {
        rows.push_back({history::timeText(event.time), named(event.tag, event.device),
                        event.raised ? (options.openOnly ? "open" : "raised") : "cleared",
                        std::string(refhost::severityTitle(event.alarm.severity)),
                        refhost::printableText(event.alarm.text)});
    }
    printTable(rows, out);
}

}  // namespace

CLI::App* addHistoryCommand(CLI::App& app, HistoryOptions& options) {
    auto* history = app.add_subcommand(
        "history", "what the history of a fleet holds: every device, or one device's configuration versions");
    history->footer(
        "Example: ddhost history --history plant.db\n"
        "         ddhost history PH-01\n"
        "         ddhost history diff PH-01 2 3\n"
        "         ddhost history export PH-01 2 -o PH-01.json\n"
        "         ddhost history alarms --open");
    // DEVICE here and on the subcommands fills the same field; each subcommand's callback sets the
    // action, and with no subcommand the action keeps the value HistoryOptions starts with.
    history->add_option("DEVICE", options.device, "a device by its tag or its key (E1B4:3A5F21): its versions");
    history->add_option("--history", options.file, "the history file")->capture_default_str();
    history->add_flag("--json", options.json, "print it as JSON (format 1)");

    auto* diff = history->add_subcommand(
        "diff",
        "what changed in a device's configuration from one version to another, as ddhost diff shows it: "
        "exit status 0 when equal, 1 when they differ");
    diff->add_option("DEVICE", options.device, "the device by its tag or its key")->required();
    diff->add_option("V1", options.versionA, "the first version, say the older")->required();
    diff->add_option("V2", options.versionB, "the second version")->required();
    diff->add_flag("--all", options.all,
                   "compare the values that change while the device runs too (measured values, status)");
    addLanguageOption(*diff, options.language);
    diff->callback([&options] { options.action = HistoryOptions::Action::diff; });

    auto* exported =
        history->add_subcommand("export", "write one version as a dataset file that ddhost download takes");
    exported->add_option("DEVICE", options.device, "the device by its tag or its key")->required();
    // versionA serves both diff's V1 and export's VERSION.
    exported->add_option("VERSION", options.versionA, "the version")->required();
    exported->add_option("-o,--output", options.output, "the dataset file to write")->required();
    exported->callback([&options] { options.action = HistoryOptions::Action::exportVersion; });

    auto* alarms = history->add_subcommand("alarms", "alarms raised and cleared, with their times and categories");
    alarms->add_option("DEVICE", options.device, "only this device's, by its tag or its key");
    alarms->add_flag("--open", options.openOnly, "only the alarms not cleared since");
    alarms->callback([&options] { options.action = HistoryOptions::Action::alarms; });
    return history;
}

bool historyCommand(const refhost::Component& component, const HistoryOptions& options, std::ostream& out) {
    // Opened for reading only; every action below works on this one store.
    const history::History store(options.file, history::History::Access::read);
    switch (options.action) {
        case HistoryOptions::Action::devices:
            // The devices action covers two views: with no DEVICE every device, with one that
            // device's versions.
            if (options.device.empty()) {
                showDevices(store, options, out);
            } else {
                showVersions(store, options, out);
            }
            return true;
        case HistoryOptions::Action::diff:
            return showDiff(component, store, options, out);
        case HistoryOptions::Action::exportVersion:
            exportVersion(store, options, out);
            return true;
        case HistoryOptions::Action::alarms:
            showAlarms(store, options, out);
            return true;
    }
    return true;
}

}  // namespace ddhost
