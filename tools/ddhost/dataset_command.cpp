/*
 * Makes a new dataset without a device. It uploads from a simulated transmitter in this process to
 * get the starting values, drops the unit's identity and the dynamic values, and writes the file.
 * It then reopens the file offline and sets the operating mode through the dataset menu's write,
 * so that dependent values follow, and saves. modeEntry turns --mode into an entry of the mode
 * variable.
 */
#include "tools/ddhost/dataset_command.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "config/dataset.hpp"
#include "config/upload.hpp"
#include "console/dataset_menu.hpp"
#include "console/terminal_dialog.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/display.hpp"
#include "refhost/output_file.hpp"
#include "refhost/texts.hpp"
#include "refhost/variable_roles.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

namespace {

const std::string modeVariable = "manu_mode";
// The languages in which --mode may name an entry's text.
constexpr std::array<const char*, 4> languages{"en", "fr", "de", "kt"};

std::string lowered(std::string text) {
    // Each char goes through unsigned char, since std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The entry of the operating mode that `wanted` names: its number, or its text in one of the languages.
std::int32_t modeEntry(refhost::Session& session, const std::string& wanted) {
    // The first entry whose number equals `wanted`, or whose text in any listed language equals it
    // ignoring case, wins; e.g. "ph" matches an entry with text "pH". With no match, every entry
    // is listed as "number (English text)".
    const auto described = session.describeVariable(modeVariable);
    const auto& type = dynamic_cast<const refhost::VariableType&>(*described->type);
    std::string choices;
    for (const auto& [value, entry] : type.enums) {
        const auto& text = dynamic_cast<const refhost::EnumValue&>(*entry).description.value_or("");
        if (wanted == std::to_string(value)) {
            return value;
        }
        for (const auto* language : languages) {
            if (lowered(refhost::languageSection(text, language)) == lowered(wanted)) {
                return value;
            }
        }
        choices +=
            (choices.empty() ? "" : ", ") + std::to_string(value) + " (" + refhost::languageSection(text, "en") + ")";
    }
    throw refhost::BadInput("--mode must be an operating mode, one of " + choices + "; not " +
                            refhost::shownText(wanted));
}

}  // namespace

CLI::App* addDatasetCommand(CLI::App& app, DatasetOptions& options) {
    auto* dataset = app.add_subcommand("dataset", "make datasets without a device");
    // A bare `ddhost dataset` is refused; exactly one subcommand must follow.
    dataset->require_subcommand(1);
    auto* made = dataset->add_subcommand(
        "new", "make a dataset of the values a unit starts with, for an operating mode, to edit offline and download");
    made->footer(
        "Example: ddhost dataset new plant.json --mode pH && ddhost menu --dataset plant.json\n"
        "         ddhost download plant.json --device hart-ip://192.168.1.20");
    made->add_option("file", options.file, "the dataset file to make")->required();
    made->add_option("--mode", options.mode, R"(the operating mode: pH, "ORP mV" or "ORP %" (or its number))")
        ->required();
    made->add_flag("--force", options.force, "replace the file when it exists");
    return dataset;
}

void datasetNewCommand(const refhost::Component& component, const DatasetOptions& options, std::ostream& out) {
    refhost::Session session(component);
    prepare(session);
    const auto mode = modeEntry(session, options.mode);
    static_cast<void>(refhost::outputTarget(options.file));
    // An existing file is only replaced with --force.
    if (!options.force && std::filesystem::exists(options.file)) {
        throw refhost::BadInput(refhost::shownText(options.file) +
                                " exists already: edit it with ddhost menu --dataset, or --force replaces it");
    }
    // What a unit starts with, as an upload from a fresh simulated transmitter in this process reads it.
    LinkOptions fresh;
    fresh.deviceGiven = true;
    // The link reports to std::cerr so its messages stay out of `out`.
    Link link(fresh, component, session, std::cerr);
    refhost::Dataset dataset;
    {
        // The device session lives only for the upload, inside this block; the link it uses
        // outlives it.
        refhost::DeviceSession device(session, link.transport(), 0, retryPolicy(fresh));
        const auto result = refhost::upload(component, session, device);
        dataset = refhost::uploadedDataset(component, session, device.identity(), result);
    }
    // No unit, and no reading of one: what changes while a device runs is no configuration.
    dataset.device.deviceId = 0;
    dataset.device.tag.clear();
    std::erase_if(dataset.values, [&](const auto& entry) { return refhost::isDynamic(session, entry.first); });
    for (auto& [name, value] : dataset.values) {
        if (name == "tag") {
            value = refhost::Variant(std::string());
        } else if (name == "device_id") {
            value = refhost::Variant(std::int32_t{0});
        }
    }
    // Written first, since the offline services below work on the file.
    refhost::writeDataset(options.file, dataset);

    // The mode is set as an edit sets it, so that what depends on it follows (its post-edit method).
    refhost::Session offline(component);
    prepare(offline);
    refhost::DatasetMenuServices services(offline, options.file);
    refhost::TerminalDialog dialog(offline, std::cin, out, waitSeconds);
    for (const auto& note : services.write(modeVariable, nlohmann::json(mode), dialog)) {
        out << "note: " << note << "\n";
    }
    // Saved after the write so the file holds the mode and what followed from it.
    services.save();
    // The count is of the values written before the mode was set.
    out << options.file << ": a new dataset of " << dataset.values.size() << " values, operating mode "
        << refhost::entryText(*offline.describeVariable(modeVariable), refhost::Variant(mode), "en")
        << "; edit it with ddhost menu --dataset " << options.file << "\n";
}

}  // namespace ddhost
