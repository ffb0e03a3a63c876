/*
 * Runs one method of the device, either against the device or wholly from a script. The callback
 * that addRunCommand installs decides onDevice, and refuses link options when the script answers
 * for the device. runCommand then runs the method on the device, where a script or the terminal
 * answers for the user, or runs the script alone. Both paths resolve the method name first, pass
 * the result through shownRun, and print it as JSON or as printOutcome's text. transcript turns a
 * result's calls, values, saved values, reports and abort flag into text.
 */
#include "tools/ddhost/run_command.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <utility>

#include "connect/device_url.hpp"
#include "console/terminal_dialog.hpp"
#include "device/connected_device.hpp"
#include "refhost/json_file.hpp"
#include "refhost/names.hpp"
#include "refhost/script.hpp"
#include "tools/ddhost/method_outcome.hpp"

namespace ddhost {
namespace {

using json = nlohmann::ordered_json;

// Dumps on one line. The replace handler substitutes invalid UTF-8 instead of throwing.
std::string shown(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void listValues(std::ostringstream& text, const char* heading, const json& values) {
    text << heading << ":";
    // An empty section still gets its heading, with "none".
    if (values.empty()) {
        text << " none";
    }
    text << "\n";
    for (const auto& [name, value] : values.items()) {
        text << "  " << name << " = " << shown(value) << "\n";
    }
}

json runAtTerminal(refhost::Session& session, const RunOptions& options, refhost::Device& device, std::istream& in,
                   std::ostream& out, std::ostream& prompts, bool& cancelled) {
    // With --json the dialog writes to prompts, so that out carries the JSON alone.
    refhost::TerminalDialog terminal(session, in, options.json ? prompts : out, waitSeconds);
    // Wrapping the terminal's dialog lets the run be marked cancelled after it ends.
    CancelWatch dialog(terminal);
    auto result = refhost::runMethod(session, options.method, dialog, device, options.inAbort);
    cancelled = dialog.cancelled();
    return result;
}

// Whether a script cancels one of the dialog's operations: a script states the whole run, so it did.
bool cancelsInScript(const json& script) {
    const auto dialog = script.find("dialog");
    // True when any dialog entry is an object with "abort": true.
    return dialog != script.end() && dialog->is_array() &&
           std::any_of(dialog->begin(), dialog->end(),
                       [](const json& entry) { return entry.is_object() && entry.value("abort", false); });
}

// What a person reads after the run: what it wrote to the device, the transcript when asked for, how it ended.
void printOutcome(refhost::Session& session, const RunOptions& options, const json& result, bool cancelled,
                  std::ostream& out) {
    if (options.transcript) {
        out << transcript(result);
    }
    if (const auto written = writtenByRun(session, result); !written.empty()) {
        std::string names;
        for (const auto& name : written) {
            names += (names.empty() ? "" : ", ") + name;
        }
        out << "written to the device: " << names << "\n";
    }
    out << outcomeLine(session, options.method, result, cancelled) << "\n";
}

// The body's commands go to the device; a script answers only for the user.
// Everything the user gave is checked before the device is opened.
void runOnDevice(const refhost::Component& component, const RunOptions& given, std::istream& in, std::ostream& out,
                 std::ostream& prompts) {
    // The device URL is parsed only for its checks, before the script is read.
    static_cast<void>(devicelink::parseDeviceUrl(given.link.device));
    const auto script = given.scriptFile ? std::optional(refhost::readJsonFile(*given.scriptFile)) : std::nullopt;
    refhost::Session session(component);
    prepare(session);
    auto options = given;
    // The method name is resolved before the device is opened.
    options.method = refhost::resolveMethod(session, given.method);
    OpenedDevice opened(options.link, options.address, component, session, prompts);
    auto& deviceSession = opened.device();
    refhost::ConnectedDevice device(deviceSession, noticesTo(prompts));
    // With a script, cancellation comes from the script. Otherwise runAtTerminal sets it from the
    // CancelWatch.
    bool cancelled = script && cancelsInScript(*script);
    auto result = script ? refhost::runScript(session, options.method, *script, device, options.inAbort)
                         : runAtTerminal(session, options, device, in, out, prompts, cancelled);
    // The device's URL is added before shownRun, so it goes through that call along with the rest
    // of the result.
    result["device"] = opened.url();
    result = refhost::shownRun(std::move(result));
    if (options.json) {
        out << result.dump(2) << "\n";
    } else {
        printOutcome(session, options, result, cancelled, out);
    }
}

}  // namespace

CLI::App* addRunCommand(CLI::App& app, RunOptions& options) {
    auto* run = app.add_subcommand("run", "run one method of the device, with a script or at the terminal");
    run->add_option("name", options.method, "the method to run")->required();
    run->add_option_function<std::string>(
        "--script", [&options](const std::string& file) { options.scriptFile = file; },
        "JSON script of values, dialog answers and, without --device, device answers (without it: the "
        "terminal answers)");
    addDeviceOptions(*run, options.link, options.address);
    auto* device = run->get_option("--device");
    device->description(
        "the device to run the method against (with --script and without --device the script answers "
        "for the device): " +
        device->get_description());
    run->callback([&options, run, device] {
        // The device is used when --device is given or when there is no script: with neither, the
        // terminal answers during a run on the device.
        options.onDevice = device->count() > 0 || !options.scriptFile;
        if (options.onDevice) {
            return;
        }
        // These options only act on a device link, so they are refused when the script stands in
        // for the device.
        for (const char* linkOption : {"--address", "--timeout", "--retries", "--trace"}) {
            if (run->get_option(linkOption)->count() > 0) {
                throw CLI::ValidationError(std::string(linkOption) +
                                           " requires --device: with --script alone the script answers for the device");
            }
        }
    });
    run->add_flag("--json", options.json, "print the run as JSON (format 1)");
    run->add_flag("--transcript", options.transcript,
                  "print every call the method made on the host, its values and reports, before the outcome");
    run->add_flag("--in-abort", options.inAbort, "run the body as an abort method");
    return run;
}

void runCommand(const refhost::Component& component, const RunOptions& options, std::istream& in, std::ostream& out,
                std::ostream& prompts) {
    if (options.onDevice) {
        runOnDevice(component, options, in, out, prompts);
        return;
    }
    const auto script = refhost::readJsonFile(*options.scriptFile);
    refhost::Session session(component);
    prepare(session);
    auto resolved = options;
    resolved.method = refhost::resolveMethod(session, options.method);
    // No device is involved: the script answers both for the user and for the device.
    const auto result = refhost::shownRun(refhost::runScript(session, resolved.method, script, options.inAbort));
    if (options.json) {
        out << result.dump(2) << "\n";
        return;
    }
    // The cancel flag can only come from the script here.
    printOutcome(session, resolved, result, cancelsInScript(script), out);
}

std::string transcript(const json& result) {
    std::ostringstream text;
    text << "Calls:\n";
    for (const auto& call : result["calls"]) {
        text << "  " << call["op"].get<std::string>() << "(";
        const auto& args = call["args"];
        for (std::size_t i = 0; i < args.size(); ++i) {
            text << (i != 0 ? ", " : "") << shown(args[i]);
        }
        text << ")\n";
    }
    listValues(text, "Values", result["values"]);
    listValues(text, "Saved", result["saved"]);
    text << "Reports:";
    // Reports are printed as text, one a line. An empty list reads "none".
    if (result["reports"].empty()) {
        text << " none";
    }
    text << "\n";
    for (const auto& report : result["reports"]) {
        text << "  " << report.get<std::string>() << "\n";
    }
    // get<bool> throws if the result's "aborted" is not a boolean.
    text << "Aborted: " << (result["aborted"].get<bool>() ? "yes" : "no") << "\n";
    return text.str();
}

}  // namespace ddhost
