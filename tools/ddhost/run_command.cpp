#include "tools/ddhost/run_command.hpp"

#include <chrono>
#include <ostream>
#include <sstream>
#include <thread>

#include "refhost/json_file.hpp"
#include "refhost/script.hpp"
#include "refhost/terminal_dialog.hpp"

namespace ddhost {
namespace {

using json = nlohmann::ordered_json;

std::string shown(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void listValues(std::ostringstream& text, const char* heading, const json& values) {
    text << heading << ":";
    if (values.empty()) {
        text << " none";
    }
    text << "\n";
    for (const auto& [name, value] : values.items()) {
        text << "  " << name << " = " << shown(value) << "\n";
    }
}

}  // namespace

CLI::App* addRunCommand(CLI::App& app, RunOptions& options) {
    auto* run = app.add_subcommand("run", "run one method of the device, with a script or at the terminal");
    run->add_option("name", options.method, "the method to run")->required();
    run->add_option_function<std::string>(
        "--script", [&options](const std::string& file) { options.scriptFile = file; },
        "JSON script of values, dialog answers and device answers (without it: the terminal answers "
        "and no device is connected)");
    run->add_flag("--json", options.json, "print the run as JSON (format 1)");
    run->add_flag("--in-abort", options.inAbort, "run the body as an abort method");
    return run;
}

void runCommand(const refhost::Component& component, const RunOptions& options, std::istream& in, std::ostream& out,
                std::ostream& prompts) {
    json result;
    if (options.scriptFile) {
        result =
            refhost::runScript(component, options.method, refhost::readJsonFile(*options.scriptFile), options.inAbort);
    } else {
        refhost::Session session(component);
        session.registerAll();
        session.describeRegisteredItems();
        refhost::TerminalDialog dialog(session, in, options.json ? prompts : out, [](std::int32_t seconds) {
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
        });
        refhost::NoDevice device;
        result = refhost::runMethod(session, options.method, dialog, device, options.inAbort);
    }
    out << (options.json ? result.dump(2) + "\n" : transcript(result));
}

std::string transcript(const json& result) {
    std::ostringstream text;
    text << "Calls:\n";
    for (const auto& call : result["calls"]) {
        text << "  " << call["op"].get<std::string>() << "(";
        const auto& args = call["args"];
        for (std::size_t i = 0; i < args.size(); ++i) {
            text << (i ? ", " : "") << shown(args[i]);
        }
        text << ")\n";
    }
    listValues(text, "Values", result["values"]);
    listValues(text, "Saved", result["saved"]);
    text << "Reports:";
    if (result["reports"].empty()) {
        text << " none";
    }
    text << "\n";
    for (const auto& report : result["reports"]) {
        text << "  " << report.get<std::string>() << "\n";
    }
    text << "Aborted: " << (result["aborted"].get<bool>() ? "yes" : "no") << "\n";
    return text.str();
}

}  // namespace ddhost
