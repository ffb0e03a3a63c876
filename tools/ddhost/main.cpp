// ddhost: the reference host on the command line.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/dataset.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/describe.hpp"
#include "refhost/interruption.hpp"
#include "refhost/json_file.hpp"
#include "tools/ddhost/audit_command.hpp"
#include "tools/ddhost/browse_commands.hpp"
#include "tools/ddhost/build_version.hpp"
#include "tools/ddhost/completion_command.hpp"
#include "tools/ddhost/dataset_command.hpp"
#include "tools/ddhost/device_commands.hpp"
#include "tools/ddhost/diff_command.hpp"
#include "tools/ddhost/download_command.hpp"
#include "tools/ddhost/fleet_command.hpp"
#include "tools/ddhost/frame_command.hpp"
#include "tools/ddhost/history_command.hpp"
#include "tools/ddhost/info_command.hpp"
#include "tools/ddhost/menu_command.hpp"
#include "tools/ddhost/monitor_command.hpp"
#include "tools/ddhost/run_command.hpp"
#include "tools/ddhost/serve_command.hpp"
#include "tools/ddhost/status_command.hpp"
#include "tools/ddhost/upload_command.hpp"
#include "tools/ddhost/web_command.hpp"
#include "tools/ddhost/write_command.hpp"

namespace {

using json = nlohmann::ordered_json;

// Exit status for a usage error or bad input (unknown names, malformed files, wrong kinds).
constexpr int badInput = 2;
// Exit status for every other failure.
constexpr int failed = 1;

// Builds the current values for describe, frame, list and show. Each member of the JSON object in
// file is tagged with the file name as its source, and each --set is tagged "--set". Assignments
// overwrite by name, so --set wins over the file and a later --set wins over an earlier one of the
// same name. With no file and no settings the result is empty.
refhost::Values readValues(const std::optional<std::string>& file, const std::vector<std::string>& settings) {
    refhost::Values values;
    if (file) {
        auto document = refhost::readJsonFile(*file);
        if (!document.is_object()) {
            throw refhost::BadInput(refhost::shownText(*file) + " must hold a JSON object of variable values");
        }
        // A dataset is taken as it is: its values are the values.
        if (refhost::isDataset(document)) {
            // A dataset of any other format is refused; dump() shows the offending value as JSON,
            // so 2 and "2" read differently in the message.
            if (document["format"] != refhost::datasetFormat) {
                throw refhost::BadInput(refhost::shownText(*file) + ": dataset format " + document["format"].dump() +
                                        " is not one this host reads (format " +
                                        std::to_string(refhost::datasetFormat) + ")");
            }
            // From here the dataset is replaced by its values object, so the loop below treats a
            // dataset and a plain object alike.
            document = std::move(document["values"]);
            if (!document.is_object()) {
                throw refhost::BadInput(refhost::shownText(*file) + ": \"values\" must be a JSON object");
            }
        }
        // Values from a file stay JSON, so a number stays a number.
        for (const auto& [name, value] : document.items()) {
            values[name] = {value, *file};
        }
    }
    for (const auto& setting : settings) {
        const auto equals = setting.find('=');
        // Refuses both a setting with no '=' and one with an empty name such as "=7"; an empty
        // value such as "tag=" is accepted.
        if (equals == std::string::npos || equals == 0) {
            throw refhost::BadInput("--set takes NAME=VALUE, not " + refhost::shownText(setting));
        }
        // Splits at the first '=', so "tag=a=b" sets tag to "a=b"; a value from --set is always a
        // string.
        values[setting.substr(0, equals)] = {setting.substr(equals + 1), "--set"};
    }
    return values;
}

// Prints the short form of describe: the identity lines, then how many entries each kind of item
// holds, then how many description errors were reported.
void printSummary(const json& description) {
    const auto& identity = description["identity"];
    std::cout << identity["device_name"].get<std::string>() << "\n"
              << "  " << identity["device_description"].get<std::string>() << ", by "
              << identity["manufacturer_name"].get<std::string>() << "\n"
              << "  component " << identity["server_name"].get<std::string>() << " version"
              << identity["local_version"].get<std::string>() << " in " << identity["server_path"].get<std::string>()
              << "\n\n";
    // Each kind is read as a member of the description; size() counts its entries.
    for (const char* kind : {"variables", "commands", "arrays", "collections", "menus", "methods", "relations"}) {
        std::cout << "  " << kind << ": " << description[kind].size() << "\n";
    }
    std::cout << "  description errors reported: " << description["reports"].size() << "\n";
}

// The component's version, as its kernel information gives it, and where it was loaded from.
void printVersion(const std::string& path, const json& identity) {
    auto version = identity["local_version"].get<std::string>();
    // Strips leading spaces; a version of only spaces becomes empty, since find_first_not_of
    // returns npos and erase(0, npos) removes everything.
    version.erase(0, version.find_first_not_of(' '));
    std::cout << "component " << identity["server_name"].get<std::string>() << " version " << version << " (" << path
              << ")\n";
}

// Standard output must take everything: output that is lost is a failure.
void finishOutput() {
    // Flushing first makes a write error that buffering held back show in the stream state before
    // it is tested.
    std::cout.flush();
    if (!std::cout) {
        throw std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
}

int run(int argc, char** argv) {
    // F_GETFD fails on a descriptor that is not open, so a closed standard output is caught before
    // anything is parsed or loaded.
    if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {  // NOLINT(cppcoreguidelines-pro-type-vararg): fcntl(2)
        std::cerr << "ddhost: cannot write to standard output: it is closed\n";
        return failed;
    }
    // Named, so that help shows "Usage: ddhost list ..." however the program was started.
    CLI::App app{"ddhost: loads the pH/ORP transmitter's device-description component and works with it", "ddhost"};
    // Zero is allowed so that --version alone parses; the check after parsing demands a subcommand
    // in every other case.
    app.require_subcommand(0, 1);  // one, unless --version
    app.fallthrough();             // the subcommands inherit this: --component may stand anywhere on the line
    std::string componentPath = refhost::defaultComponentPath();
    // capture_default_str makes help show the default component path.
    app.add_option("--component", componentPath, "the component to load (a file path)")->capture_default_str();
    bool showVersion = false;
    app.add_flag("--version", showVersion, "print the version of this build and of the component, and end");

    ddhost::InfoOptions infoOptions;
    auto* info = ddhost::addInfoCommand(app, infoOptions);

    auto* describe = app.add_subcommand("describe", "describe every item of the device");
    bool asJson = false;
    std::string valuesFile;
    std::vector<std::string> settings;
    describe->add_flag("--json", asJson, "print the whole description as JSON (format 1)");
    // The option is kept so that count() can tell an absent --values from a given one, which
    // valuesFile alone cannot.
    auto* valuesOption = describe->add_option("--values", valuesFile, "JSON object of current variable values");
    describe->add_option("--set", settings, "set one current value, NAME=VALUE (wins over --values)");

    ddhost::RunOptions runOptions;
    auto* run = ddhost::addRunCommand(app, runOptions);

    ddhost::FrameOptions frameOptions;
    auto* frame = ddhost::addFrameCommand(app, frameOptions);

    ddhost::ServeOptions serveOptions;
    auto* serve = ddhost::addServeCommand(app, serveOptions);
    ddhost::ScanOptions scanOptions;
    auto* scan = ddhost::addScanCommand(app, scanOptions);
    ddhost::ReadOptions readOptions;
    auto* read = ddhost::addReadCommand(app, readOptions);
    ddhost::MenuOptions menuOptions;
    auto* menu = ddhost::addMenuCommand(app, menuOptions);
    ddhost::WriteOptions writeOptions;
    auto* write = ddhost::addWriteCommand(app, writeOptions);
    ddhost::ListOptions listOptions;
    auto* list = ddhost::addListCommand(app, listOptions);
    ddhost::ShowOptions showOptions;
    auto* show = ddhost::addShowCommand(app, showOptions);
    ddhost::MonitorOptions monitorOptions;
    auto* monitor = ddhost::addMonitorCommand(app, monitorOptions);
    ddhost::UploadOptions uploadOptions;
    auto* upload = ddhost::addUploadCommand(app, uploadOptions);
    ddhost::DownloadOptions downloadOptions;
    auto* download = ddhost::addDownloadCommand(app, downloadOptions);
    ddhost::DiffOptions diffOptions;
    auto* diff = ddhost::addDiffCommand(app, diffOptions);
    ddhost::DatasetOptions datasetOptions;
    auto* dataset = ddhost::addDatasetCommand(app, datasetOptions);
    ddhost::HistoryOptions historyOptions;
    auto* history = ddhost::addHistoryCommand(app, historyOptions);
    ddhost::StatusOptions statusOptions;
    auto* status = ddhost::addStatusCommand(app, statusOptions);
    ddhost::AuditOptions auditOptions;
    auto* audit = ddhost::addAuditCommand(app, auditOptions);
    ddhost::WebOptions webOptions;
    auto* web = ddhost::addWebCommand(app, webOptions);
    ddhost::FleetOptions fleetOptions;
    // One call adds both fleet subcommands and returns them as a pair.
    const auto [fleetScan, fleetRun] = ddhost::addFleetCommands(app, fleetOptions);
    ddhost::CompletionOptions completionOptions;
    auto* completion = ddhost::addCompletionCommand(app, completionOptions);

    try {
        // CLI11 reports help and usage errors as ParseError; app.exit prints the text and returns
        // its status, which is then mapped to 0 or badInput.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help is a "parse error" with status 0; every real one is a usage error.
        return app.exit(error) == 0 ? 0 : badInput;
    }
    // Neither --version nor a subcommand: reported as a missing subcommand, ending with the same
    // status as any usage error.
    if (!showVersion && app.get_subcommands().empty()) {
        return app.exit(CLI::RequiredError::Subcommand(1)) == 0 ? 0 : badInput;
    }

    // What may change a device puts it back when a signal stops it.
    if (download->parsed() || write->parsed() || run->parsed() || menu->parsed()) {
        refhost::stopOnSignals();
    }
    try {
        if (showVersion) {
            // Printed and flushed before the component is loaded, so the build version appears
            // even when loading the component throws.
            std::cout << "ddhost build " << ddhost::buildVersion() << "\n" << std::flush;
        }
        // The component is loaded whichever subcommand was chosen, audit included, so a bad
        // --component path makes every command fail.
        const refhost::Component component(componentPath);
        if (showVersion) {
            // Tested first, so --version wins over any subcommand given with it.
            printVersion(componentPath, refhost::describeIdentity(component));
        } else if (info->parsed()) {
            ddhost::infoCommand(component, infoOptions, std::cout);
        } else if (describe->parsed()) {
            // The file is passed only when --values was on the line.
            const auto file = valuesOption->count() > 0 ? std::optional(valuesFile) : std::nullopt;
            const auto description = refhost::describeDevice(component, readValues(file, settings));
            if (asJson) {
                std::cout << description.dump(2) << "\n";
            } else {
                printSummary(description);
            }
        } else if (run->parsed()) {
            ddhost::runCommand(component, runOptions, std::cin, std::cout, std::cerr);
        } else if (frame->parsed()) {
            ddhost::frameCommand(component, frameOptions, readValues(frameOptions.valuesFile, frameOptions.settings),
                                 std::cout);
        } else if (serve->parsed()) {
            ddhost::serveCommand(component, serveOptions, std::cout, std::cerr);
        } else if (scan->parsed()) {
            // Scan gets standard error for its progress only when that is a terminal; otherwise it
            // gets nullptr.
            ddhost::scanCommand(component, scanOptions, std::cout, isatty(STDERR_FILENO) == 1 ? &std::cerr : nullptr);
        } else if (read->parsed()) {
            ddhost::readCommand(component, readOptions, std::cout);
        } else if (menu->parsed()) {
            ddhost::menuCommand(component, menuOptions, std::cin, std::cout);
        } else if (write->parsed()) {
            ddhost::writeCommand(component, writeOptions, std::cin, std::cout, std::cerr);
        } else if (list->parsed()) {
            ddhost::listCommand(component, listOptions, readValues(listOptions.valuesFile, {}), std::cout);
        } else if (show->parsed()) {
            ddhost::showCommand(component, showOptions, readValues(showOptions.valuesFile, {}), std::cout);
        } else if (monitor->parsed()) {
            // Unanswered readings were reported as they happened; the status tells a script how it ended.
            if (!ddhost::monitorCommand(component, monitorOptions, std::cout, isatty(STDOUT_FILENO) == 1)) {
                finishOutput();
                return failed;
            }
        } else if (upload->parsed()) {
            ddhost::uploadCommand(component, uploadOptions, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
        } else if (download->parsed()) {
            if (!ddhost::downloadCommand(component, downloadOptions, std::cin, std::cout, std::cerr,
                                         isatty(STDIN_FILENO) == 1, isatty(STDERR_FILENO) == 1)) {
                finishOutput();
                return failed;
            }
        } else if (dataset->parsed()) {
            ddhost::datasetNewCommand(component, datasetOptions, std::cout);
        } else if (web->parsed()) {
            ddhost::webCommand(component, webOptions, std::cout);
        } else if (status->parsed()) {
            ddhost::statusCommand(component, statusOptions, std::cout, isatty(STDOUT_FILENO) == 1);
        } else if (fleetScan->parsed()) {
            if (!ddhost::fleetScanCommand(component, fleetOptions, std::cout, std::cerr)) {
                finishOutput();
                return failed;
            }
        } else if (fleetRun->parsed()) {
            ddhost::fleetRunCommand(component, fleetOptions, std::cout);
        } else if (audit->parsed()) {
            ddhost::auditCommand(auditOptions, std::cout);
        } else if (completion->parsed()) {
            ddhost::completionCommand(component, app, std::cout);
        } else if (diff->parsed()) {
            // Differences are an answer, not a failure: the status tells a script which.
            if (!ddhost::diffCommand(component, diffOptions, std::cout)) {
                finishOutput();
                return failed;
            }
        } else if (history->parsed()) {
            // As for diff: a history diff that finds differences ends with 1.
            if (!ddhost::historyCommand(component, historyOptions, std::cout)) {
                finishOutput();
                return failed;
            }
        }
        // Paths that end with status 0 pass here; a failed flush throws runtime_error, which the
        // last catch turns into failed.
        finishOutput();
    } catch (const refhost::Interrupted& interruption) {
        std::cerr << "ddhost: " << interruption.what() << "\n";
        for (const auto& note : interruption.notes()) {
            std::cerr << "ddhost: " << note << "\n";
        }
        return refhost::interruptedStatus;
    } catch (const refhost::BadInput& error) {
        std::cerr << "ddhost: " << error.what() << "\n";
        return badInput;
    } catch (const std::exception& error) {
        std::cerr << "ddhost: " << error.what() << "\n";
        return failed;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // Only building the command line gets here: a fault of ddhost itself.
        std::cerr << "ddhost: " << error.what() << "\n";
        return failed;
    }
}
