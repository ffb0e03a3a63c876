/*
 * Runs the write subcommand. Every NAME=VALUE setting is resolved against the prepared session
 * before the device is opened. The device must then be a described one, and the values go to
 * refhost::writeValues along with a terminal dialog for the edit methods. The outcome is printed
 * either as a JSON document (format 1) or as text lines. A write that stops part way is printed
 * from its partial outcome and then rethrown, so the command still fails.
 */
#include "tools/ddhost/write_command.hpp"

#include <nlohmann/json.hpp>
#include <ostream>

#include "config/write.hpp"
#include "connect/device_url.hpp"
#include "console/terminal_dialog.hpp"
#include "device/connected_device.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/display.hpp"
#include "refhost/names.hpp"

namespace ddhost {
namespace {

using json = nlohmann::ordered_json;

std::vector<refhost::WriteValue> writeValues(const refhost::Session& session,
                                             const std::vector<std::string>& settings) {
    std::vector<refhost::WriteValue> values;
    for (const auto& setting : settings) {
        const auto equals = setting.find('=');
        // The split is at the first '=', so "A=b=c" writes "b=c" to A and "A=" writes an empty
        // text. A missing '=' or an empty name throws BadInput.
        if (equals == std::string::npos || equals == 0) {
            throw refhost::BadInput("write takes NAME=VALUE, not " + refhost::shownText(setting));
        }
        // An unknown name is refused before the device is opened.
        values.push_back({refhost::resolveVariable(session, setting.substr(0, equals)), setting.substr(equals + 1)});
    }
    return values;
}

// "1 (ORP mV)", "7.25 s"
std::string shown(const refhost::ValueFormatter& formatter, const std::string& name, const refhost::Variant& value) {
    // Empty values print as a fixed note instead of going through the formatter.
    return value.isEmpty() ? "(not read before)" : formatter.shown(name, value).text();
}

// `stopped` is why the writes ended part way, empty when every value went; then nothing was read back.
void printOutcome(refhost::Session& session, const refhost::WriteOutcome& outcome, const std::string& stopped,
                  const WriteOptions& options, const std::string& device, std::ostream& out) {
    // Every JSON section is present even when empty, and "stopped" is null after a complete write.
    // Written values come from the session after the write, not from the settings text.
    if (options.json) {
        json written = json::object();
        for (const auto& name : outcome.written) {
            written[name] = shownJson(name, session.variable(name).value);
        }
        json notWritten = json::object();
        for (const auto& [name, reason] : outcome.notWritten) {
            notWritten[name] = reason;
        }
        json transactions = json::array();
        for (const auto& [command, number] : outcome.transactions) {
            transactions.push_back({{"command", command}, {"transaction", number}});
        }
        json changed = json::object();
        for (const auto& change : outcome.changed) {
            changed[change.name] = {{"old", shownJson(change.name, change.before)},
                                    {"new", shownJson(change.name, change.after)}};
        }
        out << json{{"format", 1},
                    {"device", device},
                    {"written", written},
                    {"transactions", transactions},
                    {"warnings", outcome.warnings},
                    {"changed", changed},
                    {"not_written", notWritten},
                    {"stopped", stopped.empty() ? json(nullptr) : json(stopped)}}
                   .dump(2)
            << "\n";
        return;
    }
    const refhost::ValueFormatter formatter(session, options.language);
    // Whether a name is shown alone or in the formatter's form follows --names.
    const auto named = [&](const std::string& name) { return shownName(formatter, name, options.names); };
    for (const auto& name : outcome.written) {
        out << "wrote " << named(name) << " = " << shown(formatter, name, session.variable(name).value) << "\n";
    }
    for (const auto& [name, reason] : outcome.notWritten) {
        out << "not written: " << named(name) << " (" << reason << ")\n";
    }
    for (const auto& warning : outcome.warnings) {
        out << "warning: " << warning << "\n";
    }
    if (!stopped.empty()) {
        return;  // nothing was read back to compare
    }
    // The note appears only when a complete write read back no differences.
    if (outcome.changed.empty()) {
        out << "nothing changed\n";
    }
    for (const auto& change : outcome.changed) {
        out << named(change.name) << ": " << shown(formatter, change.name, change.before) << " -> "
            << shown(formatter, change.name, change.after) << "\n";
    }
}

}  // namespace

CLI::App* addWriteCommand(CLI::App& app, WriteOptions& options) {
    auto* write = app.add_subcommand("write", "write variables into a device");
    addDeviceOptions(*write, options.link, options.address);
    // Marking the option required makes CLI11 refuse a write with no settings.
    write->add_option("settings", options.settings, "NAME=VALUE: a number, a text or an entry's text")->required();
    write->add_flag("--json", options.json, "print what was written and what changed as JSON (format 1)");
    addLanguageOption(*write, options.language);
    addNamesOption(*write, options.names);
    return write;
}

void writeCommand(const refhost::Component& component, const WriteOptions& options, std::istream& in, std::ostream& out,
                  std::ostream& prompts) {
    // The device URL is parsed first, so a malformed address fails before the session is prepared.
    // Its text is what both output forms report as the device.
    const auto url = devicelink::parseDeviceUrl(options.link.device);
    refhost::Session session(component);
    prepare(session);
    // Values are resolved before the device is opened, so an unknown name or malformed setting
    // never opens a link.
    const auto values = writeValues(session, options.settings);
    OpenedDevice opened(options.link, options.address, component, session, prompts);
    auto& device = opened.device();
    // With --json the dialog talks to prompts, leaving standard output to the JSON document alone.
    refhost::TerminalDialog dialog(session, in, options.json ? prompts : out, waitSeconds);
    // A device without a description is refused here, before anything is sent.
    device.requireDescribedDevice("nothing is written to it");
    refhost::ConnectedDevice methodDevice(device, noticesTo(prompts));
    try {
        // The empty stopped text marks a write in which every value went.
        printOutcome(session, refhost::writeValues(device, methodDevice, dialog, values), {}, options, url.text, out);
    } catch (const refhost::WriteStopped& stopped) {
        // What went before the failure is part of the answer; the failure itself ends the command.
        printOutcome(session, stopped.partial(), stopped.what(), options, url.text, out);
        // Rethrowing after the partial outcome is printed lets the caller still see the failure
        // and end the command with it.
        throw;
    }
}

}  // namespace ddhost
