// `ddhost history`: what the history of a fleet holds. Every device at a
// glance, one device's configuration versions, what changed between two
// versions (as `ddhost diff` shows it), a version exported as a dataset that
// `ddhost download` takes, and the alarms raised and cleared.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "history/history.hpp"
#include "refhost/component.hpp"

namespace ddhost {

struct HistoryOptions {
    enum class Action { devices, diff, exportVersion, alarms };

    Action action = Action::devices;
    std::string file = history::defaultHistoryFile;
    std::string device;  // a tag or a key; empty: every device
    bool json = false;
    int versionA = 0;  // diff: the two versions; export: the one
    int versionB = 0;
    bool all = false;
    std::string language = "en";
    std::string output;
    bool openOnly = false;
};

CLI::App* addHistoryCommand(CLI::App& app, HistoryOptions& options);

// Prints what the options ask for; false when a diff found differences. An
// unknown device or version, or a file that is no history, throws BadInput
// naming it.
bool historyCommand(const refhost::Component& component, const HistoryOptions& options, std::ostream& out);

}  // namespace ddhost
