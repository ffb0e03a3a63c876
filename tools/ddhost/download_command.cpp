/*
 * Writes a dataset's configuration into a device after showing what would change. The file is read
 * and planned before the device is opened. The device's current values are then read on a separate
 * session and compared with the planned values, and the comparison is printed as a preview. A dry
 * run stops there. Otherwise a different unit or tag needs --yes or a confirmation at the
 * terminal, and values the device already holds are dropped from the plan unless --all. The
 * download runs through a dialog that governs its questions, and the report is printed before an
 * interruption is rethrown. The return value is whether the download succeeded.
 */
#include "tools/ddhost/download_command.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "config/download.hpp"
#include "config/download_changes.hpp"
#include "connect/device_url.hpp"
#include "console/terminal_dialog.hpp"
#include "device/connected_device.hpp"
#include "hart/bytes.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/interruption.hpp"
#include "tools/ddhost/comparison.hpp"

namespace ddhost {
namespace {

using json = nlohmann::ordered_json;

// The hooks ask one question, whether the operating mode may change: --yes
// accepts it, and off a terminal nothing else can. Every other call goes to the terminal dialog.
class DownloadDialog final : public refhost::Dialog {
public:
    DownloadDialog(refhost::Dialog& terminal, std::ostream& prompts, bool yes, bool interactive)
        : terminal_(terminal), prompts_(prompts), yes_(yes), interactive_(interactive) {}

    // With --yes the prompt is logged and accepted. Off a terminal it is logged and refused, since
    // nobody can answer. Only an interactive run reaches the terminal dialog.
    bool acknowledge(const refhost::CallSite& site, const std::string& prompt) override {
        if (yes_) {
            prompts_ << prompt << ": accepted (--yes)\n";
            return true;
        }
        if (!interactive_) {
            prompts_ << "ddhost: the download asks \"" << prompt
                     << "\", and standard input is not a terminal: run it with --yes to accept\n";
            return false;
        }
        return terminal_.acknowledge(site, prompt);
    }
    bool delay(const refhost::CallSite& site, std::int32_t seconds, const std::string& prompt) override {
        return terminal_.delay(site, seconds, prompt);
    }
    void tell(const std::string& message) override { terminal_.tell(message); }
    bool displayResponseStatus(const refhost::CallSite& site, std::int16_t command,
                               std::int16_t responseCode) override {
        return terminal_.displayResponseStatus(site, command, responseCode);
    }
    std::optional<std::int32_t> selectFromList(const refhost::CallSite& site, const std::string& prompt,
                                               const std::vector<std::string>& options) override {
        return terminal_.selectFromList(site, prompt, options);
    }
    std::optional<LocalInput> getLocalValue(const refhost::CallSite& site, const std::string& prompt,
                                            std::int32_t current) override {
        return terminal_.getLocalValue(site, prompt, current);
    }
    bool getDeviceValue(const refhost::CallSite& site, const std::string& prompt, const std::string& variable,
                        const StoreValue& store) override {
        return terminal_.getDeviceValue(site, prompt, variable, store);
    }

private:
    refhost::Dialog& terminal_;
    std::ostream& prompts_;
    bool yes_;
    bool interactive_;
};

// Copies the name-to-reason pairs into a JSON object keyed by variable name.
json reasonsJson(const refhost::NamedReasons& reasons) {
    json object = json::object();
    for (const auto& [name, reason] : reasons) {
        object[name] = reason;
    }
    return object;
}

// The skipped values that need no one's attention: the download leaves them out by design. Those it could not
// write because it stopped do.
bool expected(const std::string& reason) { return !reason.starts_with("not written: "); }

// "written: 3 values in 2 write transactions", then the counts of what was not written, then every line that
// needs attention; with `verbose` every value by name.
void printReport(const refhost::DownloadReport& report, const std::vector<std::string>& unchanged, bool verbose,
                 ComparedSide& labels, const std::string& language, std::ostream& out) {
    // Names are shown as the dataset side labels them, in the chosen language.
    const auto named = [&](const std::string& name) { return labels.labelled(name, language); };
    out << "written: " << report.written.size() << " values in " << report.transactions << " write transactions\n";
    if (!unchanged.empty()) {
        out << "unchanged: " << unchanged.size() << " values the device holds already (--all writes them too)\n";
    }
    // Expected skips are counted per reason text and listed in the map's sorted order; three
    // values skipped for one reason print as "not written: 3 (reason)".
    std::map<std::string, int> skippedFor;
    for (const auto& [name, reason] : report.skipped) {
        if (expected(reason)) {
            ++skippedFor[reason];
        }
    }
    for (const auto& [reason, count] : skippedFor) {
        out << "not written: " << count << " (" << reason << ")\n";
    }
    if (verbose) {
        for (const auto& name : report.written) {
            out << "written " << named(name) << "\n";
        }
        for (const auto& name : unchanged) {
            out << "unchanged " << named(name) << "\n";
        }
    }
    // Without --verbose, skips caused by the download stopping are only counted per reason; with
    // it, every skip is listed by name.
    std::map<std::string, int> stoppedFor;
    for (const auto& [name, reason] : report.skipped) {
        if (verbose) {
            out << "skipped " << named(name) << ": " << reason << "\n";
        } else if (!expected(reason)) {
            ++stoppedFor[reason];
        }
    }
    for (const auto& [reason, count] : stoppedFor) {
        out << reason << ": " << count << " values (--verbose lists them)\n";
    }
    for (const auto& [name, text] : report.refused) {
        out << "refused " << named(name) << ": " << text << "\n";
    }
    for (const auto& mismatch : report.mismatched) {
        // An empty device value means the read-back returned nothing for that name.
        out << "mismatch " << named(mismatch.name) << ": the dataset has " << valueJson(mismatch.dataset).dump() << ", "
            << (mismatch.device.isEmpty() ? "the device does not give it back"
                                          : "the device " + valueJson(mismatch.device).dump())
            << "\n";
    }
}

// The device and the dataset differ in who they are: the unit (device id) or its tag.
std::string otherUnit(const refhost::Dataset& dataset, const refhost::Dataset& device) {
    // An empty string means the same unit: the device id and the tag must both match. A dataset
    // with device id 0 and an empty tag differs from any unit that has a nonzero id or a tag.
    if (dataset.device.deviceId == device.device.deviceId && dataset.device.tag == device.device.tag) {
        return {};
    }
    const auto who = [](const refhost::Dataset& of) {
        // The tag is JSON-quoted with the replace error handler, so invalid UTF-8 in it is
        // replaced instead of making dump throw.
        return "device id " + hart::hexNumber(static_cast<std::uint32_t>(of.device.deviceId), 6) + ", tag " +
               json(of.device.tag).dump(-1, ' ', false, json::error_handler_t::replace);
    };
    return "the dataset is of " + who(dataset) + ", the device is " + who(device);
}

void drawProgress(std::ostream& progress, std::size_t done, std::size_t toWrite) {
    constexpr std::size_t width = 30;
    // With nothing to write the bar is drawn full, which also avoids dividing by zero; 5 of 12
    // gives 30*5/12 = 12 '#' and 18 '-'.
    const auto filled = toWrite == 0 ? width : width * done / toWrite;
    progress << "\r[" << std::string(filled, '#') << std::string(width - filled, '-') << "] " << done << "/" << toWrite
             << " values written" << std::flush;
}

}  // namespace

CLI::App* addDownloadCommand(CLI::App& app, DownloadOptions& options) {
    auto* download = app.add_subcommand(
        "download", "write a dataset file's configuration into the device: what differs, after showing it");
    download->footer(
        "Example: ddhost download backup.json --device hart-ip://192.168.1.20 --dry-run\n"
        "         ddhost download backup.json --device serial:/dev/ttyUSB0 --yes --json");
    addDeviceOptions(*download, options.link, options.address);
    download->add_option("file", options.file, "the dataset file (as ddhost upload writes it)")->required();
    download->add_flag("--dry-run", options.dryRun, "read the device and show what would change; write nothing");
    download->add_flag("--all", options.all, "write every value, also those the device holds already");
    download->add_flag("--yes", options.yes,
                       "accept the download's questions (another unit or tag, a change of the operating mode)");
    download->add_flag("--no-verify", options.noVerify, "do not read back and compare what was written");
    download->add_flag("--verbose", options.verbose, "list every value: written, unchanged, skipped");
    addLanguageOption(*download, options.language);
    download->add_flag("--json", options.json, "print the report as JSON (format 1)");
    return download;
}

bool downloadCommand(const refhost::Component& component, const DownloadOptions& options, std::istream& in,
                     std::ostream& out, std::ostream& prompts, bool terminal, bool progressBar) {
    // The URL is parsed first, so a malformed --device fails before the file is read.
    static_cast<void>(devicelink::parseDeviceUrl(options.link.device));
    refhost::Session session(component);
    prepare(session);
    // Everything about the file is checked before the device is opened.
    const auto dataset = refhost::readDataset(options.file, session);
    // The plan is made from the dataset alone; the device's current values are used later, to drop
    // what is unchanged.
    auto plan = refhost::planDownload(session, dataset, options.file);
    // The file is loaded again as a comparison side, for the preview and for the labels in the
    // report.
    ComparedSide wanted(component, options.file);

    Link link(options.link, component, session, prompts);
    // The device as it is, read on a session of its own: the plan's session holds the dataset's values.
    refhost::Session current(component);
    prepare(current);
    refhost::DeviceSession reader(current, link.transport(), static_cast<std::uint8_t>(options.address),
                                  retryPolicy(options.link));
    reader.requireDescribedDevice("nothing is downloaded into it");
    std::vector<std::string> planned;
    planned.reserve(plan.values.size());
    for (const auto& [name, value] : plan.values) {
        planned.push_back(name);
    }
    if (progressBar) {
        prompts << "reading " << planned.size() << " values from the device to compare\n" << std::flush;
    }
    // Only the planned names are read from the device.
    auto before = deviceSide(component, planned, reader, link.url());
    // Values the plan does not write are removed from the wanted side, so they do not appear as
    // differences in the preview.
    std::erase_if(wanted.values, [&](const auto& entry) {
        return std::find(planned.begin(), planned.end(), entry.first) == planned.end();
    });
    // onlyInB holds the dataset values the device did not give, reported as not_on_device.
    const auto changes = compare(before, wanted, options.language);
    const json preview{
        {"identity", changes.identity}, {"changed", changes.changed}, {"not_on_device", changes.onlyInB}};
    // In JSON mode notes go to the prompt stream, keeping standard output a single JSON document.
    auto& notes = options.json ? prompts : out;
    if (!options.json) {
        if (changes.changed.empty() && changes.onlyInB.empty()) {
            out << "the device holds every value of " << options.file << " already\n";
        } else {
            out << "what the download changes, " << before.path << " → " << options.file << ":\n";
            printComparison(changes, before, wanted, out);
        }
    }
    // A dry run returns before the unit check and before anything is written.
    if (options.dryRun) {
        if (options.json) {
            out << json{{"format", 1}, {"device", link.url()}, {"dry_run", true}, {"preview", preview}}.dump(2) << "\n";
        }
        return true;
    }

    const auto another = otherUnit(dataset, before.dataset);
    if (!another.empty()) {
        if (options.yes) {
            notes << "note: " << another << ": writing it into this device (--yes)\n";
        } else if (!terminal) {
            prompts << "ddhost: " << another
                    << "; standard input is not a terminal, so nobody can confirm: run it with --yes to write it "
                       "into this device (nothing was written)\n";
            return false;
        }
    }

    std::map<std::string, refhost::Variant> held;
    for (const auto& [name, value] : before.values) {
        held.emplace(name, value);
    }
    // leaveOutUnchanged takes the plan by reference and returns the names it dropped because the
    // device already holds them; --all keeps them all.
    const auto unchanged = options.all ? std::vector<std::string>{} : refhost::leaveOutUnchanged(session, plan, held);

    refhost::DeviceSession device(session, link.transport(), static_cast<std::uint8_t>(options.address),
                                  retryPolicy(options.link));
    refhost::TerminalDialog terminalDialog(session, in, notes, waitSeconds);
    // Only a terminal run reaches this point with another unit and without --yes, so the question
    // is always asked interactively.
    if (!another.empty() && !options.yes &&
        !terminalDialog.acknowledge({}, "Note: " + another + ". Write it into this device?")) {
        prompts << "ddhost: cancelled, nothing was written\n";
        return false;
    }
    DownloadDialog dialog(terminalDialog, prompts, options.yes, terminal);
    // Notices from the download's methods go to the prompt stream as "ddhost: ..." lines.
    refhost::ConnectedDevice methodDevice(device, noticesTo(prompts));
    refhost::DownloadProgress progress;
    if (progressBar) {
        progress = [&prompts](std::size_t done, std::size_t toWrite) { drawProgress(prompts, done, toWrite); };
    }
    refhost::DownloadReport report;
    // refhost::download is called only when the plan has values to write.
    if (plan.values.empty()) {
        report.skipped = plan.skipped;  // nothing differs: the device is not opened for writing
    } else {
        report = refhost::download(device, methodDevice, dialog, dataset, plan, !options.noVerify, progress);
    }
    // The newline ends the progress bar's line, and it is printed only when a write transaction
    // drew one.
    if (progressBar && report.transactions > 0) {
        prompts << "\n";
    }

    if (!report.stopped.empty()) {
        prompts << "ddhost: the download stopped: " << report.stopped << "\n";
        // After an interruption the restored text is not printed here, because it becomes the
        // message of the exception thrown below.
        if (!report.restored.empty() && !report.interrupted) {
            prompts << "ddhost: " << report.restored << "\n";
        }
    }
    if (options.json) {
        json mismatched = json::object();
        for (const auto& mismatch : report.mismatched) {
            mismatched[mismatch.name] = {{"dataset", valueJson(mismatch.dataset)},
                                         {"device", valueJson(mismatch.device)}};
        }
        out << json{{"format", 1},
                    {"device", link.url()},
                    {"written", report.written},
                    {"skipped", reasonsJson(report.skipped)},
                    {"refused", reasonsJson(report.refused)},
                    {"mismatched", mismatched},
                    {"transactions", report.transactions},
                    {"unchanged", unchanged},
                    {"preview", preview}}
                   .dump(2)
            << "\n";
    } else {
        printReport(report, unchanged, options.verbose, wanted, options.language, out);
    }
    // The report is printed first, so an interrupted download still shows what was written before
    // Interrupted is thrown.
    if (report.interrupted) {
        throw refhost::Interrupted(report.restored.empty()
                                       ? "no hook had written to the device: nothing needed putting back"
                                       : report.restored);
    }
    // true unless the report counts the download as failed; a cancelled or refused run returned
    // false earlier.
    return !report.failed();
}

}  // namespace ddhost
