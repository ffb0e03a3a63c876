#include "tools/ddhost/download_command.hpp"

#include <nlohmann/json.hpp>
#include <ostream>

#include "config/download.hpp"
#include "connect/device_url.hpp"
#include "console/terminal_dialog.hpp"
#include "device/connected_device.hpp"
#include "refhost/interruption.hpp"

namespace ddhost {
namespace {

using json = nlohmann::ordered_json;

// The hooks ask one question, whether the operating mode may change: --yes
// accepts it, and off a terminal nothing else can. Every other call goes to the terminal dialog.
class DownloadDialog final : public refhost::Dialog {
public:
    DownloadDialog(refhost::Dialog& terminal, std::ostream& prompts, bool yes, bool interactive)
        : terminal_(terminal), prompts_(prompts), yes_(yes), interactive_(interactive) {}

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

json reasonsJson(const refhost::NamedReasons& reasons) {
    json object = json::object();
    for (const auto& [name, reason] : reasons) {
        object[name] = reason;
    }
    return object;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

void printReport(const refhost::DownloadReport& report, std::ostream& out) {
    out << "written: " << report.written.size() << " values in " << report.transactions << " write transactions";
    out << (report.written.empty() ? "\n" : " (" + joined(report.written) + ")\n");
    for (const auto& [name, reason] : report.skipped) {
        out << "skipped " << name << ": " << reason << "\n";
    }
    for (const auto& [name, text] : report.refused) {
        out << "refused " << name << ": " << text << "\n";
    }
    for (const auto& mismatch : report.mismatched) {
        out << "mismatch " << mismatch.name << ": the dataset has " << valueJson(mismatch.dataset).dump() << ", "
            << (mismatch.device.isEmpty() ? "the device does not give it back"
                                          : "the device " + valueJson(mismatch.device).dump())
            << "\n";
    }
}

}  // namespace

CLI::App* addDownloadCommand(CLI::App& app, DownloadOptions& options) {
    auto* download = app.add_subcommand("download", "write a dataset file's configuration into the device");
    addDeviceOptions(*download, options.link, options.address);
    download->add_option("file", options.file, "the dataset file (as ddhost upload writes it)")->required();
    download->add_flag("--yes", options.yes, "accept the download's questions (a change of the operating mode)");
    download->add_flag("--no-verify", options.noVerify, "do not read back and compare what was written");
    download->add_flag("--json", options.json, "print the report as JSON (format 1)");
    return download;
}

bool downloadCommand(const refhost::Component& component, const DownloadOptions& options, std::istream& in,
                     std::ostream& out, std::ostream& prompts, bool terminal) {
    static_cast<void>(devicelink::parseDeviceUrl(options.link.device));
    refhost::Session session(component);
    prepare(session);
    // Everything about the file is checked before the device is opened.
    const auto dataset = refhost::readDataset(options.file, session);
    const auto plan = refhost::planDownload(session, dataset, options.file);

    OpenedDevice opened(options.link, options.address, component, session, prompts);
    auto& device = opened.device();
    refhost::TerminalDialog terminalDialog(session, in, options.json ? prompts : out, waitSeconds);
    DownloadDialog dialog(terminalDialog, prompts, options.yes, terminal);
    device.requireDescribedDevice("nothing is downloaded into it");
    refhost::ConnectedDevice methodDevice(device, noticesTo(prompts));
    const auto report = refhost::download(device, methodDevice, dialog, dataset, plan, !options.noVerify);

    if (!report.otherUnit.empty()) {
        (options.json ? prompts : out) << "note: " << report.otherUnit << "\n";
    }
    if (!report.stopped.empty()) {
        prompts << "ddhost: the download stopped: " << report.stopped << "\n";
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
                    {"device", opened.url()},
                    {"written", report.written},
                    {"skipped", reasonsJson(report.skipped)},
                    {"refused", reasonsJson(report.refused)},
                    {"mismatched", mismatched},
                    {"transactions", report.transactions}}
                   .dump(2)
            << "\n";
    } else {
        printReport(report, out);
    }
    if (report.interrupted) {
        throw refhost::Interrupted(report.restored.empty()
                                       ? "no hook had written to the device: nothing needed putting back"
                                       : report.restored);
    }
    return !report.failed();
}

}  // namespace ddhost
