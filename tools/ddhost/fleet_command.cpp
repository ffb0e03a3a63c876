/*
 * Wires the `fleet scan` and `fleet run` subcommands into the parser and runs them. Scan reads the
 * fleet file and hands scanFleet a report whose two callbacks print each device as it is found, as
 * one JSON object a line or as text, and note each failing gateway. Run builds an event printer
 * and a history writer, gives both to a Poller, and polls round after round until --once or a stop
 * ends it, then prints the summary. Both install the signal handling before any device is reached.
 */
#include "tools/ddhost/fleet_command.hpp"

#include <nlohmann/json.hpp>
#include <ostream>

#include "fleet/event_printer.hpp"
#include "fleet/fleet_file.hpp"
#include "fleet/fleet_scan.hpp"
#include "fleet/poller.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/interruption.hpp"
#include "refhost/session.hpp"
#include "refhost/variable_roles.hpp"
#include "tools/ddhost/device_commands.hpp"
#include "tools/ddhost/status_command.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

}  // namespace

std::pair<CLI::App*, CLI::App*> addFleetCommands(CLI::App& app, FleetOptions& options) {
    auto* fleet = app.add_subcommand("fleet", "every device behind the gateways a fleet file names");
    // A positive count makes exactly one of scan and run required, so the options both of them
    // share below are filled for one command only.
    fleet->require_subcommand(1);
    auto* scan = fleet->add_subcommand("scan", "list every device of every gateway, the gateways side by side");
    auto* run = fleet->add_subcommand(
        "run", "poll every device: upload new and changed configurations, read values, raise and clear alarms");
    for (auto* command : {scan, run}) {
        command->add_option("FLEET", options.file, "the fleet file (JSON)")->required();
        command->add_flag("--json", options.json, "one JSON object a line");
        addLanguageOption(*command, options.language);
    }
    run->add_flag("--once", options.once, "one round, then the summary");
    run->add_option("--history", options.history, "the history file: every device, upload and alarm")
        ->capture_default_str();
    scan->footer("Example: ddhost fleet scan examples/fleet.json --json");
    run->footer("Example: ddhost fleet run examples/fleet.json --once");
    return {scan, run};
}

bool fleetScanCommand(const refhost::Component& component, const FleetOptions& options, std::ostream& out,
                      std::ostream& err) {
    const auto plan = fleet::readFleet(options.file);
    bool allScanned = true;
    std::size_t found = 0;
    fleet::FleetScanReport report;
    // Runs once for each device the scan finds; counting here is what lets the end tell an empty
    // fleet from one that printed devices.
    report.found = [&](const fleet::ScannedDevice& device) {
        ++found;
        if (options.json) {
            out << json{{"gateway", device.gateway},
                        {"device", device.url},
                        {"address", device.address},
                        {"tag", device.tag},
                        {"manufacturer", device.names.manufacturer},
                        {"device_type", device.names.deviceType},
                        {"key", fleet::keyText(device.key)},
                        {"matches", device.matches}}
                       .dump()
                << std::endl;
            return;
        }
        out << device.gateway << " address " << device.address << ": tag "
            << (device.tag.empty() ? "none (" + device.tagNote + ")" : refhost::quotedText(device.tag)) << ", "
            << device.names.manufacturer << " " << device.names.deviceType << ", key " << fleet::keyText(device.key)
            << (device.matches ? "" : ", not the device of this description") << std::endl;
    };
    // Marks the whole scan as failed, so the command returns false, and names the gateway and the
    // reason on the error stream.
    report.failed = [&](const std::string& gateway, const std::string& why) {
        allScanned = false;
        err << "ddhost: gateway " << gateway << ": " << why << std::endl;
    };
    refhost::stopOnSignals();
    fleet::scanFleet(component, plan, options.language, report);
    // The empty-fleet notice comes only when no gateway failed, since a failed gateway already
    // explains why nothing was found.
    if (found == 0 && allScanned) {
        err << "ddhost: nothing found behind the gateways of " << options.file << std::endl;
    }
    return allScanned;
}

void fleetRunCommand(const refhost::Component& component, const FleetOptions& options, std::ostream& out,
                     const refhost::Clock& clock) {
    auto plan = fleet::readFleet(options.file);
    fleet::EventPrinter printer(out, component, options.language, options.json);
    // Two uploads that differ only in what the device measures are one configuration.
    refhost::Session description(component);
    prepare(description);
    history::History history(options.history, history::History::Access::write,
                             [&](const std::string& variable) { return refhost::isDynamic(description, variable); });
    fleet::PollerOptions pollerOptions;
    pollerOptions.language = options.language;
    // The offset between wall time and the clock: a clock reading of 5 s taken when the wall clock
    // reads T gives an origin of T minus 5 s, so origin plus any later clock reading gives that
    // reading's wall time.
    pollerOptions.origin = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::system_clock::now() - clock.now());
    refhost::stopOnSignals();
    fleet::Poller poller(component, std::move(plan), clock, {&printer, &history}, pollerOptions);
    try {
        poller.poll();
        // The wait is clamped to zero, so a poll already overdue (nextDue 2 s before now) runs at
        // once instead of waiting a negative time; the loop ends when waitFor returns false.
        while (!options.once &&
               waitFor(clock, std::max(std::chrono::milliseconds(0), poller.nextDue() - clock.now()))) {
            poller.poll();
        }
    } catch (const refhost::Interrupted&) {
        // Ctrl-C is how a run ends: the summary follows as after --once.
    }
    printer.printSummary();
    // The stop request raised by the signal is cleared only after the summary has been printed.
    refhost::clearStopRequest();
}

}  // namespace ddhost
