/*
 * Compares two datasets, or a dataset and a live device, and reports the result as text or as
 * JSON. diffCommand loads A and, unless --all, collects A's dynamic values to leave out. It then
 * loads B, or reads from the device exactly the names that A holds. showDifferences removes B's
 * dynamic values as well, compares the two sides in the chosen language and prints the result. It
 * returns whether the sides are equal, which becomes the exit status.
 */
#include "tools/ddhost/diff_command.hpp"

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>

#include "connect/device_url.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/display.hpp"
#include "tools/ddhost/comparison.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

// The upload time is added only when the dataset records one, and it goes through printableText
// before it is shown.
std::string described(const ComparedSide& side) {
    return side.path + (side.dataset.uploadedAt.empty()
                            ? ""
                            : " (uploaded " + refhost::printableText(side.dataset.uploadedAt) + ")");
}

}  // namespace

bool showDifferences(const DiffOptions& options, ComparedSide& a, ComparedSide& b, std::set<std::string> leftOut,
                     std::ostream& out) {
    // B's dynamic names are merged into the ones already taken from A, so leftOut counts each name
    // once.
    if (!options.all) {
        leftOut.merge(b.leaveOutDynamic());
    }
    const auto comparison = compare(a, b, options.language);
    const bool equal = comparison.equal();
    // The JSON branch returns before the left-out note; the names are listed under left_out
    // instead.
    if (options.json) {
        out << json{{"format", 1},
                    {"a", a.path},
                    {"b", b.path},
                    {"equal", equal},
                    {"identity", comparison.identity},
                    {"changed", comparison.changed},
                    {"only_in_a", comparison.onlyInA},
                    {"only_in_b", comparison.onlyInB},
                    {"compared", options.all ? "all" : "configuration"},
                    {"left_out", leftOut}}
                   .dump(2)
            << "\n";
        return equal;
    }
    if (equal) {
        out << "no differences between " << described(a) << " and " << described(b) << "\n";
    } else {
        out << described(a) << " → " << described(b) << "\n";
        printComparison(comparison, a, b, out);
    }
    if (!leftOut.empty()) {
        out << "(" << leftOut.size()
            << " values that change while the device runs are left out: measured values and status; --all "
               "compares them)\n";
    }
    return equal;
}

CLI::App* addDiffCommand(CLI::App& app, DiffOptions& options) {
    auto* diff = app.add_subcommand("diff",
                                    "compare the configuration of two datasets (backups), or of a dataset and the "
                                    "device: exit status 0 when equal, 1 when they differ");
    diff->footer(
        "Example: ddhost diff backup-november.json backup-today.json --lang de\n"
        "         ddhost diff backup-november.json --device hart-ip://192.168.1.20");
    diff->add_option("A", options.a, "the first dataset, say the older backup")->required();
    auto* second = diff->add_option("B", options.b, "the second dataset, compared with the first");
    auto* device = addOptionalDevice(*diff, options.link, options.address, "compare A with this device instead of B");
    // B and --device exclude each other; the callback below makes one of them required.
    second->excludes(device);
    // The callback runs after parsing, when count() is known, and sets deviceGiven from whether
    // --device was actually given.
    diff->callback([&options, second, device] {
        options.link.deviceGiven = device->count() > 0;
        if (second->count() == 0 && !options.link.deviceGiven) {
            throw CLI::RequiredError("B (a second dataset) or --device URL");
        }
    });
    diff->add_flag("--all", options.all,
                   "compare the values that change while the device runs too (measured values, status)");
    addLanguageOption(*diff, options.language);
    diff->add_flag("--json", options.json, "print the differences as JSON (format 1)");
    return diff;
}

bool diffCommand(const refhost::Component& component, const DiffOptions& options, std::ostream& out) {
    // A bad --device URL fails before any file is read.
    if (options.link.deviceGiven) {
        static_cast<void>(devicelink::parseDeviceUrl(options.link.device));
    }
    ComparedSide a(component, options.a);
    std::set<std::string> leftOut;
    // Without --all, A's dynamic names are taken out here, and showDifferences adds B's.
    if (!options.all) {
        leftOut = a.leaveOutDynamic();
    }
    if (!options.link.deviceGiven) {
        ComparedSide b(component, options.b);
        return showDifferences(options, a, b, std::move(leftOut), out);
    }
    refhost::Session session(component);
    prepare(session);
    Link link(options.link, component, session, std::cerr);
    // The range check on --address (0 to 63) keeps this cast from losing bits.
    refhost::DeviceSession device(session, link.transport(), static_cast<std::uint8_t>(options.address),
                                  retryPolicy(options.link));
    // A device that is not the described one stops the command before anything is read for
    // comparison.
    device.requireDescribedDevice("it is not compared");
    std::vector<std::string> names;
    names.reserve(a.values.size());
    // Only the names A holds are read from the device, so the device side has nothing A lacks.
    for (const auto& [name, value] : a.values) {
        names.push_back(name);
    }
    auto b = deviceSide(component, names, device, link.url());
    return showDifferences(options, a, b, std::move(leftOut), out);
}

}  // namespace ddhost
