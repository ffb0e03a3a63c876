// `ddhost run NAME [--device URL [--address N] [--timeout MS] [--retries N]]
// [--script FILE] [--json] [--transcript] [--in-abort]`: runs one method of the component
// with a scripted or a terminal dialog (method-run-format.md). Without
// --device the script answers for the device; without either, the body's
// commands go to the built-in simulated transmitter, as for the other commands.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "refhost/component.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct RunOptions {
    std::string method;
    std::optional<std::string> scriptFile;  // none: the terminal is the dialog
    bool onDevice = false;                  // the body's commands go to a device: --device, or no --script
    LinkOptions link;
    int address = 0;
    bool json = false;
    bool transcript = false;  // the host calls in text, before the outcome
    bool inAbort = false;
};

CLI::App* addRunCommand(CLI::App& app, RunOptions& options);

// Runs the method and prints the run JSON to `out`, or for people what the run
// wrote to the device and a one-line outcome (method_outcome.hpp), after the
// transcript with --transcript. The terminal dialog reads `in` and writes to
// `out`, or to `prompts` with --json so that `out` holds only the JSON.
void runCommand(const refhost::Component& component, const RunOptions& options, std::istream& in, std::ostream& out,
                std::ostream& prompts);

// The run JSON as a person reads it.
std::string transcript(const nlohmann::ordered_json& result);

}  // namespace ddhost
