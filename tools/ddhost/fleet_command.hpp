// `ddhost fleet scan FLEET` lists every device of every gateway of a fleet
// file as it is found; `ddhost fleet run FLEET` polls them until Ctrl-C (or
// for one round with --once), one line per event, then a summary, and keeps
// what it finds in the history file. With --json both print one JSON object a
// line.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "history/history.hpp"
#include "refhost/clock.hpp"
#include "refhost/component.hpp"

namespace ddhost {

struct FleetOptions {
    std::string file;
    std::string language = "en";
    bool json = false;
    bool once = false;                                  // run: one round, then the summary
    std::string history = history::defaultHistoryFile;  // run: where every upload and alarm is kept
};

// The `fleet` command with its `scan` and `run`; returns them in that order.
std::pair<CLI::App*, CLI::App*> addFleetCommands(CLI::App& app, FleetOptions& options);

// Prints each device as found; a gateway that fails is said on `err`. False when one failed.
bool fleetScanCommand(const refhost::Component& component, const FleetOptions& options, std::ostream& out,
                      std::ostream& err);
// Polls until SIGINT or SIGTERM (or one round with --once) and prints the summary; waits run on `clock`.
void fleetRunCommand(const refhost::Component& component, const FleetOptions& options, std::ostream& out,
                     const refhost::Clock& clock = refhost::steadyClock());

}  // namespace ddhost
