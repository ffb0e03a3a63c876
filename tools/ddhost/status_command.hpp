// `ddhost status`: the device at a glance, as a handheld's first screen shows
// it: who it is, the measurement with its units, the range, the operating
// mode, whether its configuration is open, and every status bit that is set,
// in the words of the description, sorted by what it asks of a technician.
// With --watch it stays on screen and refreshes, reading only what changes.
#pragma once

#include <CLI/CLI.hpp>
#include <chrono>
#include <iosfwd>
#include <string>

#include "refhost/clock.hpp"
#include "refhost/component.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct StatusOptions {
    LinkOptions link;
    int address = 0;
    std::string language = "en";
    bool json = false;
    bool watch = false;
    double intervalSeconds = 1.0;
};

// Waits `interval` on the clock in short steps, so that Ctrl-C is seen at once; false when it was.
bool waitFor(const refhost::Clock& clock, std::chrono::milliseconds interval);

CLI::App* addStatusCommand(CLI::App& app, StatusOptions& options);

// Reads and shows the status once, or with --watch until SIGINT or SIGTERM (ending normally). While
// watching, a refresh the device does not answer is shown and the next one is tried at the interval;
// the waits run on `clock`. On a terminal a watch redraws the screen in place.
void statusCommand(const refhost::Component& component, const StatusOptions& options, std::ostream& out, bool terminal,
                   const refhost::Clock& clock = refhost::steadyClock());

}  // namespace ddhost
